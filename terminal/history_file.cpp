#include "terminal/history_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace wb {

namespace {

constexpr std::size_t kReadBlock = 1 << 16;
// A program holds the lock for one append and perhaps one rewrite; after
// two seconds the holder is taken for stopped and the answer is not kept.
constexpr int kLockTries = 200;
constexpr long kLockPauseNs = 10'000'000;
// Each try meets a file another program has just renamed over the name.
constexpr int kOpenTries = 100;
constexpr int kTemporaryNameTries = 20;
// Room for the temporary name's ending within a file name's 255 bytes.
constexpr std::size_t kTemporaryStem = 200;

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Why a file or folder is not the user's to use for the history, or null.
const char* foreign(const struct stat& info) {
  if (info.st_uid != ::geteuid()) return "owned by another user";
  return nullptr;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads exactly `size` bytes at `offset`; a file that got shorter is EIO.
int read_at(int fd, char* into, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, into, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return 0;
}

// Collects the lines of a file read from its end: bytes come in blocks,
// last block first, and each block is scanned from its end.
class BackwardLines {
 public:
  explicit BackwardLines(std::size_t wanted) : wanted_(wanted) {}

  bool full() const { return newest_first_.size() > wanted_; }

  // A block that lies before the bytes fed so far.
  void feed(const char* block, std::size_t size) {
    std::size_t rest = size;  // block[0, rest) is not yet taken
    while (!full()) {
      const void* line_end = ::memrchr(block, '\n', rest);
      if (line_end == nullptr) break;
      const auto at = static_cast<std::size_t>(static_cast<const char*>(line_end) - block);
      prepend(block + at + 1, rest - at - 1);
      finish_line();
      rest = at;
    }
    if (!full()) prepend(block, rest);
  }
  // The start of the file was reached: what is held is its first line.
  void at_start() {
    if (!full()) finish_line();
  }

  // Oldest first; at most `wanted`, and whether there were more.
  std::vector<std::string> lines(bool& more) {
    more = more || full();
    if (full()) newest_first_.pop_back();
    return {newest_first_.rbegin(), newest_first_.rend()};
  }

 private:
  void prepend(const char* bytes, std::size_t size) {
    if (too_long_) return;
    if (line_.size() + size > kLongestHistoryEntry) {
      too_long_ = true;
      line_.clear();
      return;
    }
    line_.insert(0, bytes, size);
  }
  void finish_line() {
    if (!too_long_ && !line_.empty()) newest_first_.push_back(line_);
    line_.clear();
    too_long_ = false;
  }

  std::size_t wanted_;
  std::vector<std::string> newest_first_;
  std::string line_;  // the end of the line being read
  bool too_long_ = false;
};

// Creates the missing directories of the path, each 0700. Returns 0 or
// the error number of the step that failed.
int make_directories(const std::string& path) {
  std::size_t slash = path.find('/', 1);
  for (;;) {
    std::string directory = path.substr(0, slash);
    if (!directory.empty() && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
      return errno;
    if (slash == std::string::npos) return 0;
    slash = path.find('/', slash + 1);
  }
}

constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Whether the open folder may not hold the history, and why: it must be the
// effective user's and writable by no one else, as ssh wants its folders.
bool unsafe_folder(int fd, std::string& why) {
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    why = std::strerror(errno);
  else if (const char* foreign_owner = foreign(info))
    why = foreign_owner;
  else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = "writable by others";
  else
    return false;
  return true;
}

// The folder `name` within `parent`, never through a link, and safe; -1
// and why not.
int open_own_folder(int parent, const std::string& name, std::string& why) {
  const int fd = ::openat(parent, name.c_str(), kFolder | O_NOFOLLOW);
  if (fd < 0) {
    const int error = errno;
    struct stat named {};
    const bool link =
        ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(named.st_mode);
    why = link ? "a symbolic link" : std::strerror(error);
    return -1;
  }
  if (!unsafe_folder(fd, why)) return fd;
  close_quietly(fd);
  return -1;
}

std::string temporary_name(const std::string& name) {
  static std::random_device source;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(source()));
  return name.substr(0, kTemporaryStem) + suffix;
}

}  // namespace

HistoryPlace history_place(std::string_view program, const char* histfile, const char* state_home,
                           const char* home) {
  HistoryPlace place;
  if (histfile != nullptr) {
    place.enabled = histfile[0] != '\0';
    place.path = histfile;
    return place;
  }
  std::string base;
  if (state_home != nullptr && state_home[0] == '/') {
    base = state_home;
  } else if (home != nullptr && home[0] != '\0') {
    base = home;
    base += "/.local/state";
  } else {
    return place;
  }
  place.enabled = true;
  place.state_directory = base;
  place.path = base + "/" + std::string(program) + "/history";
  return place;
}

std::string history_variable(std::string_view program) {
  std::string variable(program);
  std::transform(variable.begin(), variable.end(), variable.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return variable + "_HISTFILE";
}

HistoryPlace history_place_from_environment(std::string_view program) {
  return history_place(program, std::getenv(history_variable(program).c_str()),
                       std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

int read_last_lines(int fd, std::size_t count, std::vector<std::string>& lines, bool& more) {
  lines.clear();
  more = false;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  off_t end = info.st_size;
  if (end > 0) {
    // The last line end closes the last line; no empty line follows it.
    char last = 0;
    if (int error = read_at(fd, &last, 1, end - 1)) return error;
    if (last == '\n') --end;
  }
  const auto budget = static_cast<off_t>((count + 1) * (kLongestHistoryEntry + 1));
  const off_t first = end > budget ? end - budget : 0;
  BackwardLines reader(count);
  std::vector<char> block(kReadBlock);
  off_t position = end;
  while (position > first && !reader.full()) {
    const auto size = static_cast<std::size_t>(std::min<off_t>(kReadBlock, position - first));
    position -= static_cast<off_t>(size);
    if (int error = read_at(fd, block.data(), size, position)) return error;
    reader.feed(block.data(), size);
  }
  if (position == 0)
    reader.at_start();
  else
    more = true;
  lines = reader.lines(more);
  return 0;
}

HistoryFile::HistoryFile(HistoryPlace place) : place_(std::move(place)) {
  const std::size_t slash = place_.path.rfind('/');
  if (slash == std::string::npos) {
    folder_path_ = ".";
    name_ = place_.path;
  } else {
    folder_path_ = slash == 0 ? "/" : place_.path.substr(0, slash);
    name_ = place_.path.substr(slash + 1);
  }
}

HistoryFile::~HistoryFile() { close_quietly(folder_); }

bool HistoryFile::refuse(const char* what, const std::string& path, std::string reason) {
  problem_ = {what, path, std::move(reason)};
  return false;
}
bool HistoryFile::refuse(const char* what, const std::string& path, int error) {
  return refuse(what, path, std::strerror(error));
}

void HistoryFile::stop_using() {
  close_quietly(folder_);
  folder_ = -1;
}

bool HistoryFile::open_folder() {
  constexpr const char* kCannotUse = "cannot use the history folder";
  constexpr const char* kCannotMake = "cannot make the directory of the history file";
  std::string why;
  if (place_.state_directory.empty()) {
    // A file named by the variable: its own folder must be safe.
    const int fd = ::open(folder_path_.c_str(), kFolder);
    if (fd < 0) return refuse(kCannotUse, folder_path_, errno);
    if (unsafe_folder(fd, why)) {
      close_quietly(fd);
      return refuse(kCannotUse, folder_path_, why);
    }
    folder_ = fd;
    return true;
  }
  // The default place: the state directory is the user's to choose, made
  // when missing; each folder below it is the program's own, made 0700,
  // opened without following a link, and checked.
  if (int error = make_directories(place_.state_directory))
    return refuse(kCannotMake, place_.state_directory, error);
  int fd = ::open(place_.state_directory.c_str(), kFolder);
  if (fd < 0) return refuse(kCannotUse, place_.state_directory, errno);
  std::string reached = place_.state_directory;
  const std::string below =
      folder_path_.substr(std::min(folder_path_.size(), place_.state_directory.size()));
  for (std::size_t start = 0; start < below.size();) {
    std::size_t end = std::min(below.find('/', start), below.size());
    const std::string part = below.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    reached += "/" + part;
    if (::mkdirat(fd, part.c_str(), 0700) != 0 && errno != EEXIST) {
      const int error = errno;
      close_quietly(fd);
      return refuse(kCannotMake, reached, error);
    }
    const int next = open_own_folder(fd, part, why);
    close_quietly(fd);
    if (next < 0) return refuse(kCannotUse, reached, why);
    fd = next;
  }
  folder_ = fd;
  return true;
}

bool HistoryFile::load(std::vector<std::string>& entries) {
  entries.clear();
  if (!place_.enabled) return true;
  if (!open_folder()) return false;
  const int fd =
      ::openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return true;
    stop_using();
    if (error == ELOOP)
      return refuse("cannot use the history file", place_.path, "a symbolic link");
    return refuse("cannot read the history file", place_.path, error);
  }
  struct stat info {};
  const char* why = nullptr;
  int error = 0;
  if (::fstat(fd, &info) != 0)
    error = errno;
  else if (!S_ISREG(info.st_mode))
    why = "not a regular file";
  else
    why = foreign(info);
  bool more = false;
  if (error == 0 && why == nullptr) error = read_last_lines(fd, kHistoryEntries, entries, more);
  close_quietly(fd);
  if (error == 0 && why == nullptr) return true;
  entries.clear();
  stop_using();
  if (why != nullptr) return refuse("cannot use the history file", place_.path, why);
  return refuse("cannot read the history file", place_.path, error);
}

int HistoryFile::open_locked() {
  constexpr const char* kCannotWrite = "cannot write the history file";
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    constexpr int kAppend = O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    const int fd = ::openat(folder_, name_.c_str(), kAppend | O_CLOEXEC, 0600);
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP) {
        stop_using();
        refuse("cannot use the history file", place_.path, "a symbolic link");
      } else {
        refuse(kCannotWrite, place_.path, error);
      }
      return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
      refuse(kCannotWrite, place_.path, errno);
      close_quietly(fd);
      return -1;
    }
    const char* why = S_ISREG(opened.st_mode) ? foreign(opened) : "not a regular file";
    if (why != nullptr) {
      close_quietly(fd);
      stop_using();
      refuse("cannot use the history file", place_.path, why);
      return -1;
    }
    int tries = 0;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || ++tries == kLockTries) {
        refuse("cannot lock the history file", place_.path, errno);
        close_quietly(fd);
        return -1;
      }
      const timespec pause{0, kLockPauseNs};
      ::nanosleep(&pause, nullptr);
    }
    // While this one waited, another program may have renamed a shorter
    // history over the name: then the answer belongs in that one.
    struct stat named {};
    if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(named, opened))
      return fd;
    close_quietly(fd);
  }
  refuse(kCannotWrite, place_.path, EAGAIN);
  return -1;
}

bool HistoryFile::append(std::string_view entry) {
  if (folder_ < 0) return true;
  if (entry.empty() || entry.size() > kLongestHistoryEntry ||
      entry.find('\n') != std::string_view::npos)
    return true;
  const int fd = open_locked();
  if (fd < 0) return false;
  std::string bytes(entry);
  bytes += '\n';
  // A last line cut short (a full disk) is ended first, so it does not
  // run into this one.
  struct stat info {};
  char last = '\n';
  int error = ::fstat(fd, &info) != 0 ? errno : 0;
  if (error == 0 && info.st_size > 0) error = read_at(fd, &last, 1, info.st_size - 1);
  if (error == 0 && last != '\n') bytes.insert(bytes.begin(), '\n');
  if (error == 0 && !write_all(fd, bytes)) error = errno;
  bool kept = error == 0 || refuse("cannot write the history file", place_.path, error);
  if (kept) kept = trim(fd);
  close_quietly(fd);
  return kept;
}

// Under the lock: when the file holds more than kHistoryEntries entries (or
// more bytes than they can take), its last entries go to a new file in the
// same folder, which then takes the name.
bool HistoryFile::trim(int fd) {
  constexpr const char* kCannotWrite = "cannot write the history file";
  std::vector<std::string> entries;
  bool more = false;
  if (int error = read_last_lines(fd, kHistoryEntries, entries, more))
    return refuse(kCannotWrite, place_.path, error);
  if (!more) return true;
  std::string text;
  for (const std::string& entry : entries) text += entry + '\n';
  std::string temporary;
  int out = -1;
  for (int attempt = 0; attempt < kTemporaryNameTries && out < 0; ++attempt) {
    temporary = temporary_name(name_);
    out = ::openat(folder_, temporary.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) return refuse(kCannotWrite, folder_path_ + "/" + temporary, errno);
  int error = write_all(out, text) ? 0 : errno;
  if (::close(out) != 0 && error == 0) error = errno;
  // Renamed only over the regular file of ours that is held locked.
  struct stat held {};
  struct stat named {};
  if (error == 0 && (::fstat(fd, &held) != 0 ||
                     ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
                     !S_ISREG(named.st_mode) || !same_file(held, named) || foreign(named)))
    error = EAGAIN;
  if (error == 0 && ::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) != 0)
    error = errno;
  if (error == 0) return true;
  ::unlinkat(folder_, temporary.c_str(), 0);
  return refuse(kCannotWrite, place_.path, error);
}

}  // namespace wb
