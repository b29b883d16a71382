#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "channels/error_sites.h"
#include "channels/file_channel.h"

namespace wb {

// The three file channels, 1 source, 2 results, 3 echo, each with the name
// it was opened under and its column. A failure comes back as the fatal
// report's message, empty when there is none.
class Channels {
 public:
  static constexpr int kCount = 3;
  static bool valid(int number) { return number >= 1 && number <= kCount; }

  FileChannel& at(int number) { return channels_[index(number)]; }
  const FileChannel& at(int number) const { return channels_[index(number)]; }
  int column(int number) const { return columns_[index(number)]; }

  // Opens a channel that the open checks let through.
  std::string_view open(int number, const std::string& name, bool for_reading);
  // Text and line ends, to a channel open for writing; each line is handed
  // to the system at its end, or held for a block (hand_over_in_blocks).
  // `where` comes in as the site of the statement and goes out as the site
  // of the line a failed hand-over met (a held line's own).
  std::string_view write(int number, std::string_view text);
  std::string_view line_end(int number, Site& where);
  std::string_view close(int number, Site& where);
  // Items each followed by '\n', as write and line_end of each would take
  // them: at the first failure, its message (and `where`).
  std::string_view item_lines(int number, std::string_view items, std::int64_t count, Site& where);
  // Lines laid out already, each ended by CR LF, as write and line_end of
  // each would take them (FileChannel::whole_lines).
  std::string_view whole_lines(int number, std::string_view lines, Site& where);
  // The channel, open for writing, hands its lines over in blocks of whole
  // lines until it closes (see FileChannel::hand_over_in_blocks).
  void hand_over_in_blocks(int number) { at(number).hand_over_in_blocks(); }
  void close_quietly();

  // The message of a read or write that failed with `error`.
  std::string_view transfer_message(int number, int error) const;

 private:
  static std::size_t index(int number) { return static_cast<std::size_t>(number); }
  // Ends lines on an open writing channel by `end(channel, tag)`; a failure
  // abandons the channel, `where` then naming the failed line's site.
  template <class EndLines>
  std::string_view end_lines(int number, Site& where, EndLines end);
  // Channel 0 is not used: numbers index directly.
  std::array<FileChannel, kCount + 1> channels_;
  std::array<std::string, kCount + 1> names_;
  std::array<int, kCount + 1> columns_{};
};

}  // namespace wb
