/*
 * Keeps a per-user registry of studies as one CSV file per study, named by its id, beside a lock
 * file. Opening a Registry makes missing folders, checks their owner and mode and takes the lock,
 * which lasts until the object is destroyed; its methods then work relative to the folder
 * descriptor it holds. Entries are written under a temporary name and renamed into place. Free
 * functions choose the registry's place, draw new ids and flatten entries into a list of held
 * streams.
 */
#include "study/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "study/csv.h"
#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {

namespace {

constexpr const char* kStudiesFolder = "studies";
constexpr const char* kLockFile = "lock";
constexpr std::string_view kEntryEnd = ".csv";
constexpr std::string_view kEntryTag = "study";

std::string error_text(int error) { return std::strerror(error); }

// Ids are exactly 16 lowercase hex digits, the form new_registry_id prints, so an accepted id
// holds no slash or dot.
bool is_registry_id(std::string_view id) {
  return id.size() == 16 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// An open folder or file of the registry must be the user's and, a
// folder, not writable by others.
void check_own(int fd, const std::filesystem::path& path, bool folder) {
  struct stat about {};
  // Examining the descriptor rather than the path judges the very object that is then used, even
  // if the name changes meanwhile.
  if (fstat(fd, &about) != 0)
    throw StudyError("cannot examine " + path.string() + ": " + error_text(errno));
  if (folder ? !S_ISDIR(about.st_mode) : !S_ISREG(about.st_mode)) {
    throw StudyError(path.string() + " is not a " + (folder ? "folder" : "plain file") +
                     ", so the study registry cannot be trusted");
  }
  if (about.st_uid != geteuid()) {
    throw StudyError(path.string() + " belongs to another user, so the study registry cannot be "
                                     "trusted");
  }
  if ((about.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw StudyError(path.string() +
                     " is writable by others, so the study registry cannot be "
                     "trusted: chmod go-w " +
                     path.string());
  }
}

[[noreturn]] void fail_to_open(const std::filesystem::path& path, int error) {
  // A link opened with O_NOFOLLOW gives ELOOP, or on Linux ENOTDIR when O_DIRECTORY is set too,
  // hence one message for both.
  if (error == ELOOP || error == ENOTDIR) {
    throw StudyError(path.string() + " is a link or not a folder; the study registry follows no "
                                     "link");
  }
  throw StudyError("cannot open " + path.string() + ": " + error_text(error));
}

// Opens a folder of the registry below `at`, made (0700) when missing.
int open_folder(int at, const char* name, const std::filesystem::path& path) {
  if (mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
    throw StudyError("cannot make " + path.string() + ": " + error_text(errno));
  }
  const int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) fail_to_open(path, errno);
  try {
    check_own(fd, path, true);
  } catch (...) {
    close(fd);
    throw;
  }
  return fd;
}

void make_parents(const std::filesystem::path& place) {
  std::filesystem::path partial;
  // Stops short of the last part: for /home/u/.local/state/wbstudy it makes folders up to
  // /home/u/.local/state, and open_folder makes wbstudy itself.
  for (const auto& part : place.parent_path()) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      throw StudyError("cannot make " + partial.string() + ": " + error_text(errno));
    }
  }
}

std::string read_all(int fd, const std::filesystem::path& path) {
  std::string text;
  char chunk[8192];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw StudyError("cannot read " + path.string() + ": " + error_text(errno));
    if (got == 0) return text;
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

std::string entry_text(const RegisteredStudy& study) {
  return csv_record({std::string(kEntryTag), study.dir, study.same_seed ? "yes" : "no"}) +
         streams_csv(study.streams);
}

// The id comes from the file name, not from the text. Record 0 is the header and the streams start
// at record 1; a flag other than "yes" reads as no.
RegisteredStudy entry_of(const std::string& id, const std::string& text,
                         const std::filesystem::path& path) {
  const auto records = parse_csv(text, path.string());
  if (records.empty() || records[0].size() != 3 || records[0][0] != kEntryTag) {
    throw StudyError(path.string() + " is not an entry of the study registry");
  }
  return {id, records[0][1], records[0][2] == "yes",
          streams_from_records(records, 1, path.string())};
}

}  // namespace

std::filesystem::path registry_place() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME counts as unset, so the choice falls to HOME.
  if (state != nullptr && state[0] == '/') return std::filesystem::path(state) / "wbstudy";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".local" / "state" / "wbstudy";
  }
  throw StudyError("neither XDG_STATE_HOME nor HOME says where the study registry is "
                   "(or give --no-registry)");
}

Registry::Registry(const std::filesystem::path& place, Access access) : place_(place) {
  make_parents(place);
  const int parent = open(place.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) fail_to_open(place.parent_path(), errno);
  int folder = -1;
  try {
    folder = open_folder(parent, place.filename().c_str(), place);
    close(parent);
    studies_fd_ = open_folder(folder, kStudiesFolder, place / kStudiesFolder);
    // Close-on-exec matters for the lock too: a program that inherited this descriptor would keep
    // the lock held after it is closed here.
    lock_fd_ = openat(folder, kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) fail_to_open(place / kLockFile, errno);
    check_own(lock_fd_, place / kLockFile, false);
    int locked;
    do {
      // Readers share the lock, other access excludes everyone else. The call blocks until the
      // lock is granted, and an interrupting signal only restarts the wait.
      locked = flock(lock_fd_, access == Access::read ? LOCK_SH : LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0)
      throw StudyError("cannot lock " + (place / kLockFile).string() + ": " + error_text(errno));
    close(folder);
  } catch (...) {
    // A constructor that throws gets no destructor call, so the descriptors are closed here. The
    // sign of folder tells whether parent is still open, as parent is closed right after folder is
    // set.
    if (folder >= 0) close(folder);
    if (studies_fd_ >= 0) close(studies_fd_);
    if (lock_fd_ >= 0) close(lock_fd_);
    if (folder < 0) close(parent);
    throw;
  }
}

Registry::~Registry() {
  close(studies_fd_);
  close(lock_fd_);  // and with it the lock
}

std::vector<RegisteredStudy> Registry::studies() const {
  const int fd = dup(studies_fd_);
  DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
  if (folder == nullptr) {
    if (fd >= 0) close(fd);
    throw StudyError("cannot read " + (place_ / kStudiesFolder).string() + ": " +
                     error_text(errno));
  }
  std::vector<std::string> ids;
  while (const dirent* entry = readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= kEntryEnd.size() || name.substr(name.size() - kEntryEnd.size()) != kEntryEnd)
      continue;
    const std::string_view id = name.substr(0, name.size() - kEntryEnd.size());
    // Leftover temporary files are passed over here: .new-0123456789abcdef.csv ends in .csv, but
    // its id part has 21 characters, not 16.
    if (is_registry_id(id)) ids.emplace_back(id);
  }
  closedir(folder);
  std::sort(ids.begin(), ids.end());
  std::vector<RegisteredStudy> studies;
  for (const std::string& id : ids) {
    const std::string name = id + std::string(kEntryEnd);
    const auto path = place_ / kStudiesFolder / name;
    const int entry = openat(studies_fd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (entry < 0) {
      if (errno == ENOENT) continue;  // released meanwhile
      fail_to_open(path, errno);
    }
    try {
      check_own(entry, path, false);
      studies.push_back(entry_of(id, read_all(entry, path), path));
    } catch (...) {
      close(entry);
      throw;
    }
    close(entry);
  }
  return studies;
}

// An existing entry with the same id is replaced in one step by the rename, so its name stands for
// either the old text or the complete new one. The temporary file lies in the same folder because
// a rename cannot cross file systems.
void Registry::add(const RegisteredStudy& study) {
  const std::string name = study.id + std::string(kEntryEnd);
  const std::string temporary = ".new-" + name;
  const auto path = place_ / kStudiesFolder / name;
  unlinkat(studies_fd_, temporary.c_str(), 0);  // what an interrupted update left
  // O_EXCL insists on a new file, which is why any leftover is removed first.
  const int fd = openat(studies_fd_, temporary.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw StudyError("cannot write " + path.string() + ": " + error_text(errno));
  try {
    write_all(fd, entry_text(study), path);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (fsync(fd) != 0)
      throw StudyError("cannot write " + path.string() + ": " + error_text(errno));
  } catch (...) {
    close(fd);
    unlinkat(studies_fd_, temporary.c_str(), 0);
    throw;
  }
  close(fd);
  if (renameat(studies_fd_, temporary.c_str(), studies_fd_, name.c_str()) != 0) {
    // Saved first, since unlinkat may overwrite errno.
    const int error = errno;
    unlinkat(studies_fd_, temporary.c_str(), 0);
    throw StudyError("cannot write " + path.string() + ": " + error_text(error));
  }
  // Syncing the folder is what makes the new name itself last through a crash.
  fsync(studies_fd_);
}

bool Registry::remove(const std::string& id) {
  // Text that is no id never becomes a path, so something like ../x cannot name a file outside the
  // folder.
  if (!is_registry_id(id)) return false;
  const std::string name = id + std::string(kEntryEnd);
  if (unlinkat(studies_fd_, name.c_str(), 0) == 0) {
    fsync(studies_fd_);
    return true;
  }
  if (errno == ENOENT) return false;
  throw StudyError("cannot remove " + (place_ / kStudiesFolder / name).string() + ": " +
                   error_text(errno));
}

std::string new_registry_id() {
  std::random_device device;
  // Two 32-bit draws fill the high and low halves: 1 and 2 give 0000000100000002. The zero padding
  // keeps to the 16 digits is_registry_id asks for, and the buffer has one more for the NUL.
  const std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

std::vector<HeldStream> held_streams(const std::vector<RegisteredStudy>& studies) {
  std::vector<HeldStream> held;
  for (const RegisteredStudy& study : studies) {
    for (const PlannedStream& stream : study.streams) {
      // For a study in /data/a, condition c001 and pass 2, the owner reads "/data/a c001 pass 2";
      // a stream marked kEveryPass gets no pass part.
      std::string owner = study.dir + " " + stream.condition;
      if (stream.pass != kEveryPass) owner += " pass " + std::to_string(stream.pass);
      held.push_back({owner, study.same_seed ? "registered " + study.id : "", stream});
    }
  }
  return held;
}

}  // namespace wb::study
