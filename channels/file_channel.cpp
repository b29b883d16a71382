/*
 * Reads and writes one file through a descriptor, with lines ending in CR LF. Output takes one of
 * two paths: pending text goes to the system at each line end, or, once hand_over_in_blocks has
 * claimed a slot, whole lines collect in a held buffer until a block is full or the channel
 * closes. The slot publishes that buffer and two counts, bytes written and bytes in complete
 * lines, so a signal handler can find what is still unwritten. Both paths cut a partly written
 * line off a regular file again, and the held path also remembers which tag the failed line had.
 */
#include "channels/file_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "channels/held_lines.h"

namespace wb {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;
// Whole lines are handed over once this many bytes are held.
constexpr std::size_t kHeldBlock = 1 << 16;
constexpr int kCtrlZ = 26;

bool parent_directory_exists(const std::string& name) {
  std::size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) return true;  // the working directory
  // "/a.dat" has its slash at 0, where cutting before it would leave an empty name, so the root is
  // used. "out/a.dat" gives "out".
  std::string parent = slash == 0 ? std::string("/") : name.substr(0, slash);
  struct stat info {};
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string_view file_error_message(int error_number, FileAction action, const std::string& name) {
  switch (error_number) {
    case ENOENT:
      // Opening for writing creates the file, so there ENOENT points to the path and not to the
      // file.
      if (action == FileAction::open_for_reading && parent_directory_exists(name))
        return "File not found";
      return "Path not found";
    case ENOTDIR:
      return "Path not found";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ:
      return "Bad file name";
    case EMFILE:
    case ENFILE:
      return "Too many files";
    case EACCES:
    case EPERM:
    case EROFS:
      return "Permission denied";
    case EISDIR:
      return "Path/File access error";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    case EIO:
      return "Disk-media error";
    default:
      return "Device I/O error";
  }
}

FileChannel::~FileChannel() {
  // The slot is released before the descriptor closes and the buffer goes, so it never points at
  // either afterwards. Text not yet handed over is dropped here; close is what writes it.
  stop_holding();
  if (fd_ >= 0) ::close(fd_);
}

int FileChannel::open(const std::string& name, bool for_reading, bool append) {
  int flags = O_CLOEXEC;
  if (for_reading)
    flags |= O_RDONLY;
  else
    flags |= O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    // The system lets a directory be opened for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode)) {
      ::close(fd);
      return EISDIR;
    }
    regular_ = S_ISREG(info.st_mode);
    device_ = info.st_dev;
    inode_ = info.st_ino;
  }
  fd_ = fd;
  reading_ = for_reading;
  pending_.clear();
  position_ = filled_ = 0;
  ended_ = false;
  read_error_ = 0;
  return 0;
}

int FileChannel::hand_over() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    // A write may take only part of the bytes, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      if (done > 0) cut_back(done);
      pending_.clear();
      return error;
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
  return 0;
}

// A line that could be written only in part is taken off again, so the
// file ends with its last complete line and reading it back cannot take a
// cut number for a whole one.
void FileChannel::cut_back(std::size_t bytes) {
  // Pipes and terminals cannot be shortened, so what they received stays.
  if (!regular_) return;
  off_t end = ::lseek(fd_, 0, SEEK_CUR);
  if (end >= static_cast<off_t>(bytes)) (void)::ftruncate(fd_, end - static_cast<off_t>(bytes));
}

int FileChannel::line_end(std::uint32_t tag) {
  if (held_ == nullptr) {
    pending_.append("\r\n");
    return hand_over();
  }
  // The end of the last complete line is where this line's text began, so it is read before the
  // count moves on.
  const std::size_t line_start = held_->complete.load(std::memory_order_relaxed);
  hold("\r\n");
  // A run covers consecutive lines with one tag: three lines tagged 5, 5, 9 make two runs.
  if (tag_runs_.empty() || tag_runs_.back().tag != tag) tag_runs_.push_back({line_start, tag});
  // Published only after the bytes are in place, so a reader of the count never meets a
  // half-copied line.
  held_->complete.store(held_size_, std::memory_order_release);
  return held_size_ >= kHeldBlock ? hand_over_held(held_size_) : 0;
}

void FileChannel::hand_over_in_blocks() {
  // Files other than regular ones keep getting each line at once, and a second call changes
  // nothing. Without a free slot the channel also stays line by line.
  if (fd_ < 0 || reading_ || !regular_ || held_ != nullptr) return;
  HeldLinesSlot* slot = claim_held_lines_slot();
  if (slot == nullptr) return;
  // The block is handed over only after the line that reaches 65536 bytes is complete, so the
  // extra 256 leave room for that line to run past it.
  if (held_capacity_ < kHeldBlock + 256) {
    held_capacity_ = kHeldBlock + 256;
    held_data_ = std::make_unique<char[]>(held_capacity_);
  }
  // What is pending already (nothing, after an open) is held too.
  held_size_ = std::min(pending_.size(), held_capacity_);
  std::memcpy(held_data_.get(), pending_.data(), held_size_);
  pending_.clear();
  tag_runs_.clear();
  held_line_failed_ = false;
  slot->data.store(held_data_.get(), std::memory_order_relaxed);
  slot->written.store(0, std::memory_order_relaxed);
  slot->complete.store(0, std::memory_order_relaxed);
  // The descriptor is stored last, with release order, so whoever sees it by an acquiring load
  // also sees the buffer and counts set above.
  slot->fd.store(fd_, std::memory_order_release);
  held_ = slot;
}

// Text after the last whole line. The buffer grows (a line longer than the
// room left) with the ending signals blocked, so that the handler never
// reads storage being given back.
void FileChannel::grow_held(std::size_t bytes) {
  // At least doubling keeps growth rare: 65792 bytes become 131584, or more if one line needs it.
  const std::size_t capacity = std::max(2 * held_capacity_, held_size_ + bytes);
  auto grown = std::make_unique<char[]>(capacity);
  std::memcpy(grown.get(), held_data_.get(), held_size_);
  EndingSignalsBlocked blocked;
  // The slot must point to the new buffer before the move below frees the old one.
  held_->data.store(grown.get(), std::memory_order_release);
  held_data_ = std::move(grown);
  held_capacity_ = capacity;
}

void FileChannel::hold(std::string_view bytes) {
  make_room(bytes.size());
  std::memcpy(held_data_.get() + held_size_, bytes.data(), bytes.size());
  held_size_ += bytes.size();
}

// Held, the lines go straight into the held block, as line_end would put
// them there one by one.
int FileChannel::item_lines(std::string_view items, std::int64_t count, std::uint32_t tag) {
  for (std::int64_t i = 0; i < count && !items.empty(); ++i) {
    // A last item without '\n' runs to the end of the text.
    const std::size_t length = std::min(items.find('\n'), items.size());
    if (held_ == nullptr) {
      append(items.substr(0, length));
      if (int error = line_end(tag)) return error;
    } else {
      make_room(length + 2);
      // Taken only after make_room, since growing replaces the buffer.
      char* end = held_data_.get() + held_size_;
      std::memcpy(end, items.data(), length);
      end[length] = '\r';
      end[length + 1] = '\n';
      if (tag_runs_.empty() || tag_runs_.back().tag != tag)
        tag_runs_.push_back({held_->complete.load(std::memory_order_relaxed), tag});
      held_size_ += length + 2;
      held_->complete.store(held_size_, std::memory_order_release);
      if (held_size_ >= kHeldBlock)
        if (int error = hand_over_held(held_size_)) return error;
    }
    items.remove_prefix(std::min(length + 1, items.size()));
  }
  return 0;
}

int FileChannel::whole_lines(std::string_view lines, std::uint32_t tag) {
  if (held_ == nullptr) {
    while (!lines.empty()) {
      // The piece includes its '\n', or is all that remains if there is none. Text already pending
      // goes out in front of the first piece.
      const std::size_t end = std::min(lines.find('\n'), lines.size() - 1) + 1;
      pending_.append(lines.substr(0, end));
      if (int error = hand_over()) return error;
      lines.remove_prefix(end);
    }
    return 0;
  }
  if (lines.empty()) return 0;
  make_room(lines.size());
  std::memcpy(held_data_.get() + held_size_, lines.data(), lines.size());
  if (tag_runs_.empty() || tag_runs_.back().tag != tag)
    tag_runs_.push_back({held_->complete.load(std::memory_order_relaxed), tag});
  held_size_ += lines.size();
  held_->complete.store(held_size_, std::memory_order_release);
  return held_size_ >= kHeldBlock ? hand_over_held(held_size_) : 0;
}

// Hands over held bytes written..end; keeps what follows. On a failure the
// file is cut back to its last whole line and the failing line's tag kept.
int FileChannel::hand_over_held(std::size_t end) {
  // A signal between a write and the update of the written count would find those bytes still
  // marked unwritten, and one during the move below would find the buffer half shifted.
  EndingSignalsBlocked blocked;
  const char* data = held_data_.get();
  std::size_t done = held_->written.load(std::memory_order_relaxed);
  while (done < end) {
    const ssize_t n = ::write(fd_, data + done, end - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      // The bytes of the line it stopped in are taken off again.
      std::size_t line_start = done;
      while (line_start > 0 && data[line_start - 1] != '\n') --line_start;
      if (done > line_start) cut_back(done - line_start);
      held_line_failed_ = true;
      failed_tag_ = 0;
      // The last run starting at or before the stop wins. With runs at 0 and 10 and a stop at 12,
      // the line start is 10, two bytes are cut off and the second run's tag is kept. A stop at
      // exactly 10 cuts nothing and still blames the second run, whose line was next.
      for (const TagRun& run : tag_runs_)
        if (run.first <= done) failed_tag_ = run.tag;
      stop_holding();
      return error;
    }
    done += static_cast<std::size_t>(n);
    held_->written.store(done, std::memory_order_release);
  }
  // The rest moves to the front; its line's tag comes with its line end.
  const std::size_t rest = held_size_ - end;
  std::memmove(held_data_.get(), data + end, rest);
  held_size_ = rest;
  tag_runs_.clear();
  held_->written.store(0, std::memory_order_release);
  held_->complete.store(0, std::memory_order_release);
  return 0;
}

void FileChannel::stop_holding() {
  if (held_ == nullptr) return;
  release_held_lines_slot(held_);
  held_ = nullptr;
  held_size_ = 0;
  tag_runs_.clear();
}

int FileChannel::close() {
  if (fd_ < 0) return 0;
  int error = 0;
  // Cleared first, so the flag tells of this close and not of an earlier failure.
  held_line_failed_ = false;
  if (held_ != nullptr) {
    error = hand_over_held(held_size_);
    stop_holding();
  }
  // After a failed hand-over nothing more is written, and the first error is the one returned.
  if (error == 0 && !reading_ && !pending_.empty()) error = hand_over();
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) error = errno;
  fd_ = -1;
  reading_ = regular_ = false;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return error;
}

// Drops what is unwritten, where close would try to write it once more.
void FileChannel::abandon() {
  stop_holding();
  pending_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  reading_ = regular_ = false;
}

// Returns the first byte of the new block as 0 to 255, or -1 at the end or on an error, which
// read_error_ tells apart. The position stays at 0, so that byte is not yet consumed. Once ended,
// later calls give -1 without reading.
int FileChannel::refill() {
  if (ended_ || fd_ < 0) return -1;
  if (buffer_.size() < kReadBlock) buffer_.resize(kReadBlock);
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n < 0) read_error_ = errno;
    ended_ = true;
    return -1;
  }
  filled_ = static_cast<std::size_t>(n);
  position_ = 0;
  // Ctrl-Z ends the file wherever it stands.
  for (std::size_t i = 0; i < filled_; ++i) {
    if (static_cast<unsigned char>(buffer_[i]) == kCtrlZ) {
      filled_ = i;
      ended_ = true;
      break;
    }
  }
  // A block that opens with Ctrl-Z holds no data, so it counts as the end.
  if (filled_ == 0) return -1;
  // Without the cast a byte of 0xFF could come out as -1 and pass for the end.
  return static_cast<unsigned char>(buffer_[0]);
}

}  // namespace wb
