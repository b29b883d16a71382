#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace wb {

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
  void append(std::string_view bytes) { pending_.append(bytes); }
  void append(char c) { pending_.push_back(c); }
  int hand_over();  // 0 or errno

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
