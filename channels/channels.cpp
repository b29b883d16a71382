/*
 * Routes numbered text output to file channels and turns their error numbers into report messages.
 * Text gathers through write, and a line end passes it on under a tag packed from the statement's
 * site. When a held line fails later, its tag is unpacked again, so the report names the statement
 * that wrote the line and not the one running now. Names outlast the closing of a channel, since
 * messages are built from them afterwards.
 */
#include "channels/channels.h"

namespace wb {

namespace {

constexpr std::string_view kNotOpen = "Bad file name or number";

}  // namespace

std::string_view Channels::open(int number, const std::string& name, bool for_reading) {
  // A failed open leaves the stored name and column as they were.
  if (int error = at(number).open(name, for_reading))
    return file_error_message(
        error, for_reading ? FileAction::open_for_reading : FileAction::open_for_writing, name);
  names_[index(number)] = name;
  columns_[index(number)] = 0;
  return {};
}

std::string_view Channels::write(int number, std::string_view text) {
  FileChannel& channel = at(number);
  if (!channel.is_open() || channel.is_reading()) return kNotOpen;
  channel.append(text);
  columns_[index(number)] += static_cast<int>(text.size());
  return {};
}

namespace {

// A line's site as the tag its line end gives the channel, and back.
std::uint32_t tag_of(Site site) {
  // Site 1A10:0024 packs to 0x1A100024. The cast comes before the shift because a 16-bit value
  // would otherwise be shifted as a signed int.
  return static_cast<std::uint32_t>(site.segment) << 16 | site.offset;
}
Site site_of(std::uint32_t tag) {
  return {static_cast<std::uint16_t>(tag >> 16), static_cast<std::uint16_t>(tag & 0xFFFFu)};
}

}  // namespace

template <class EndLines>
std::string_view Channels::end_lines(int number, Site& where, EndLines end) {
  FileChannel& channel = at(number);
  if (!channel.is_open() || channel.is_reading()) return kNotOpen;
  columns_[index(number)] = 0;
  if (int error = end(channel, tag_of(where))) {
    // Only a held line can belong to an earlier statement; for an immediate failure the caller's
    // site already fits.
    if (channel.held_line_failed()) where = site_of(channel.failed_tag());
    channel.abandon();
    return transfer_message(number, error);
  }
  return {};
}

std::string_view Channels::line_end(int number, Site& where) {
  return end_lines(number, where,
                   [](FileChannel& channel, std::uint32_t tag) { return channel.line_end(tag); });
}

std::string_view Channels::item_lines(int number, std::string_view items, std::int64_t count,
                                      Site& where) {
  // No items means no line ends, so even a channel that is not open gives no message here.
  if (count <= 0 || items.empty()) return {};
  return end_lines(number, where, [&](FileChannel& channel, std::uint32_t tag) {
    return channel.item_lines(items, count, tag);
  });
}

std::string_view Channels::whole_lines(int number, std::string_view lines, Site& where) {
  if (lines.empty()) return {};
  return end_lines(number, where, [&](FileChannel& channel, std::uint32_t tag) {
    return channel.whole_lines(lines, tag);
  });
}

std::string_view Channels::close(int number, Site& where) {
  FileChannel& channel = at(number);
  // No abandon is needed after a failure: the file channel lets go of its descriptor either way.
  if (int error = channel.close()) {
    if (channel.held_line_failed()) where = site_of(channel.failed_tag());
    return transfer_message(number, error);
  }
  return {};
}

void Channels::close_quietly() {
  // Errors are dropped, and a channel that is not open returns at once.
  for (FileChannel& channel : channels_) channel.close();
}

std::string_view Channels::transfer_message(int number, int error) const {
  return file_error_message(error, FileAction::transfer, names_[index(number)]);
}

}  // namespace wb
