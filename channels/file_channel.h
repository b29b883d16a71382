#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

struct HeldLinesSlot;

// The message of the fatal error report for a failed file operation.
enum class FileAction { open_for_reading, open_for_writing, transfer };
std::string_view file_error_message(int error_number, FileAction action, const std::string& name);

// One file opened by name in one direction. Written bytes are handed to the
// system at every line end, so a stopped run loses no completed line.
class FileChannel {
 public:
  FileChannel() = default;
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;
  ~FileChannel();

  bool is_open() const { return fd_ >= 0; }
  bool is_reading() const { return reading_; }
  bool same_file(dev_t device, ino_t inode) const {
    return is_open() && regular_ && device_ == device && inode_ == inode;
  }

  // Both return 0 or an errno value.
  int open(const std::string& name, bool for_reading, bool append = false);
  // Closes, first writing what remains; returns 0 or the errno of that write.
  int close();
  // Closes without writing what remains (after a failed write).
  void abandon();

  // Writing: append, then hand the line to the system.
  void append(std::string_view bytes) {
    if (held_) {
      hold(bytes);
    } else {
      pending_.append(bytes);
    }
  }
  void append(char c) { append(std::string_view(&c, 1)); }
  int hand_over();  // 0 or errno

  // From now until it closes, the channel keeps whole lines and hands them
  // to the system in blocks instead of one by one (regular files only;
  // otherwise nothing changes). A block that cannot be written whole is cut
  // back to its last whole line, so the file ends there as it would line by
  // line, and failed_tag() names the line it stopped in by the tag its line
  // end gave. A signal that ends the run writes the lines held out first.
  void hand_over_in_blocks();
  // CR LF; the line is handed over, or held. 0 or errno.
  int line_end(std::uint32_t tag);
  // Up to `count` items, each followed by '\n' in `items`, each written as
  // a line as append and line_end write it: 0, or the errno of the first
  // line that fails.
  int item_lines(std::string_view items, std::int64_t count, std::uint32_t tag);
  // Lines laid out already, each ended by CR LF, as append and line_end of
  // each would write them; held, they go into the block at once, and are
  // complete together. 0, or the errno of the first line that fails.
  int whole_lines(std::string_view lines, std::uint32_t tag);
  // After a failed line_end or close: whether a held line failed, and its
  // tag.
  bool held_line_failed() const { return held_line_failed_; }
  std::uint32_t failed_tag() const { return failed_tag_; }

  // Reading: -1 at the end of the data or at a Ctrl-Z, which ends the file
  // wherever it stands. A read error is kept in read_error().
  int peek() {
    if (position_ < filled_) return static_cast<unsigned char>(buffer_[position_]);
    return refill();
  }
  void advance() { ++position_; }
  int read_error() const { return read_error_; }

 private:
  int refill();
  void cut_back(std::size_t bytes);
  void hold(std::string_view bytes);
  void make_room(std::size_t bytes) {
    if (held_size_ + bytes > held_capacity_) grow_held(bytes);
  }
  void grow_held(std::size_t bytes);
  int hand_over_held(std::size_t end);
  void stop_holding();

  // Lines held: held_data_[0..held_size_), whole lines up to the slot's
  // `complete`; tag_runs_ the offsets where the lines' tag changes.
  struct TagRun {
    std::size_t first;
    std::uint32_t tag;
  };
  HeldLinesSlot* held_ = nullptr;
  std::unique_ptr<char[]> held_data_;
  std::size_t held_capacity_ = 0;
  std::size_t held_size_ = 0;
  std::vector<TagRun> tag_runs_;
  bool held_line_failed_ = false;
  std::uint32_t failed_tag_ = 0;

  int fd_ = -1;
  bool reading_ = false;
  bool regular_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string pending_;
  std::string buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  int read_error_ = 0;
};

}  // namespace wb
