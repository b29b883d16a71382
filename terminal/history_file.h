#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// Where a program keeps the answers typed at a terminal.
struct HistoryPlace {
  bool enabled = false;
  std::string path;
  // The default place: the state directory, made when missing. The
  // folders between it and the file are the program's own, made 0700;
  // empty for a file named by the variable.
  std::string state_directory;
};

// PROGRAM_HISTFILE (ROVAK_HISTFILE for "rovak") names the file, the empty
// string switching history off; otherwise $XDG_STATE_HOME/<program>/history,
// with ~/.local/state when XDG_STATE_HOME is unset, empty or relative.
// Null arguments are unset variables. No place at all without HOME.
HistoryPlace history_place(std::string_view program, const char* histfile, const char* state_home,
                           const char* home);
// The variable naming another history file: ROVAK_HISTFILE for rovak.
std::string history_variable(std::string_view program);
// Reads the environment for history_place.
HistoryPlace history_place_from_environment(std::string_view program);

// An answer goes into the history unless it is empty or repeats the one
// before.
inline bool worth_keeping(std::string_view answer, const std::string* previous) {
  return !answer.empty() && (previous == nullptr || *previous != answer);
}

inline constexpr int kHistoryEntries = 1000;
// A longer line is no answer: it is neither read back nor written.
inline constexpr std::size_t kLongestHistoryEntry = 4096;

// Why the history file is not used, for the one line on standard error:
// "<what> <path>: <reason>".
struct HistoryProblem {
  std::string what;
  std::string path;
  std::string reason;
};

// The last `count` lines of the open file, oldest first, read backwards
// from its end in blocks, so a huge file costs no more than its last lines:
// at most count lines of kLongestHistoryEntry bytes are read. Empty and
// longer lines are left out. `more` says the file holds more than that
// (the part before was not read, or it has more lines). Returns 0 or the
// error number of a read that failed.
int read_last_lines(int fd, std::size_t count, std::vector<std::string>& lines, bool& more);

// The history file of a run, used only when it is a regular file of the
// effective user (never followed through a symbolic link) in a folder of
// that user that no one else can write. Programs sharing one file each
// append their answers under a lock; the one that finds more than
// kHistoryEntries rewrites the last ones through a new file in the same
// folder, renamed over the old.
class HistoryFile {
 public:
  explicit HistoryFile(HistoryPlace place);
  ~HistoryFile();
  HistoryFile(const HistoryFile&) = delete;
  HistoryFile& operator=(const HistoryFile&) = delete;

  // Finds the folder (making the default one) and reads the last
  // kHistoryEntries entries. False, with problem(), when the file cannot be
  // used: then it is neither read nor written in this run. A file that does
  // not exist yet is an empty history.
  bool load(std::vector<std::string>& entries);
  // Appends one answer after load succeeded. False, with problem(), when
  // it could not be kept.
  bool append(std::string_view entry);
  const HistoryProblem& problem() const { return problem_; }
  bool usable() const { return folder_ >= 0; }

 private:
  bool open_folder();
  bool refuse(const char* what, const std::string& path, std::string reason);
  bool refuse(const char* what, const std::string& path, int error);
  // The file opened for appending (made when missing), locked, and still
  // the one under its name; -1 with problem_.
  int open_locked();
  bool trim(int fd);
  void stop_using();

  HistoryPlace place_;
  std::string folder_path_;
  std::string name_;  // the file's name within the folder
  int folder_ = -1;
  HistoryProblem problem_;
};

}  // namespace wb
