/*
 * Runs the numbered file channels and turns their errno values into report messages, an empty view
 * meaning success. Text given to write is only gathered; a failure to store it shows up in
 * line_end or close. Each channel's name and column are kept beside it under the same index.
 */
#include "console/channels.h"

namespace wb {

namespace {

constexpr std::string_view kNotOpen = "Bad file name or number";

}  // namespace

std::string_view Channels::open(int number, const std::string& name, bool for_reading) {
  if (int error = at(number).open(name, for_reading))
    return file_error_message(
        error, for_reading ? FileAction::open_for_reading : FileAction::open_for_writing, name);
  // Stored only once the open succeeds; transfer_message names the file from here, even after the
  // channel is closed.
  names_[index(number)] = name;
  columns_[index(number)] = 0;
  return {};
}

std::string_view Channels::write(int number, std::string_view text) {
  FileChannel& channel = at(number);
  if (!channel.is_open() || channel.is_reading()) return kNotOpen;
  channel.append(text);
  // Counts every byte, so a control character moves the column too, unlike on the printer.
  columns_[index(number)] += static_cast<int>(text.size());
  return {};
}

std::string_view Channels::line_end(int number) {
  FileChannel& channel = at(number);
  if (!channel.is_open() || channel.is_reading()) return kNotOpen;
  columns_[index(number)] = 0;
  channel.append("\r\n");
  if (int error = channel.hand_over()) {
    // Drops the unwritten bytes, so a later close does not try them again.
    channel.abandon();
    return transfer_message(number, error);
  }
  return {};
}

std::string_view Channels::close(int number) {
  if (int error = at(number).close()) return transfer_message(number, error);
  return {};
}

void Channels::close_quietly() {
  for (FileChannel& channel : channels_) channel.close();
}

std::string_view Channels::transfer_message(int number, int error) const {
  return file_error_message(error, FileAction::transfer, names_[index(number)]);
}

}  // namespace wb
