#pragma once

#include <string>
#include <string_view>

namespace wb {

// Where a program keeps the answers typed at a terminal.
struct HistoryPlace {
  bool enabled = false;
  std::string path;
  // The default place under the state directory, whose missing
  // directories the program creates (0700).
  bool make_directories = false;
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

// Creates the missing directories above the file, each 0700. Returns 0 or
// the error number of the step that failed.
int make_history_directories(const std::string& file_path);

// An answer goes into the history unless it is empty or repeats the one
// before.
inline bool worth_keeping(std::string_view answer, const std::string* previous) {
  return !answer.empty() && (previous == nullptr || *previous != answer);
}

inline constexpr int kHistoryEntries = 1000;

}  // namespace wb
