#pragma once

// Starting the programs a study drives (the workbench programs, GNU
// parallel, Slurm's commands, gnuplot) without a shell: arguments go to the
// program as they are, so no name or value of a study is ever read as a
// command.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wb::study {

struct ProcessRequest {
  std::vector<std::string> argv;         // argv[0] is the program's path or name
  bool search_path = false;              // look argv[0] up in PATH
  std::vector<std::string> environment;  // NAME=VALUE, added to wbstudy's own or replacing
  std::optional<std::filesystem::path> cwd;
  std::optional<std::filesystem::path> stdin_file;
  std::optional<std::filesystem::path> stdout_file;  // created or emptied
  std::optional<std::filesystem::path> stderr_file;
  std::optional<std::string> stdin_text;  // handed over through a pipe
  bool capture_output = false;            // standard output and error kept in the outcome
};

struct ProcessOutcome {
  int start_error = 0;  // errno when the program could not be started
  int status = 0;       // its exit status, or 128 + the signal that ended it
  std::string output;   // with capture_output: what it wrote to standard output
  std::string errors;   // and to standard error
};

// Runs the program to its end.
ProcessOutcome run_process(const ProcessRequest& request);

// Starts the program and returns at once, for a caller that waits for many:
// its pid, or -1 with `start_error` set. Only files: no stdin_text, no
// capture.
pid_t start_process(const ProcessRequest& request, int& start_error);

// The exit status of a wait status: the program's, or 128 + the signal.
int exit_status_of(int wait_status);

}  // namespace wb::study
