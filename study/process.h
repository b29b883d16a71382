#pragma once

// Starting the programs a study drives (the workbench programs, GNU
// parallel, gnuplot) without a shell: arguments go to the program as they
// are, so no name or value of a study is ever read as a command.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wb::study {

struct ProcessRequest {
  std::vector<std::string> argv;               // argv[0] is the program's path or name
  bool search_path = false;                    // look argv[0] up in PATH
  std::optional<std::filesystem::path> cwd;
  std::optional<std::filesystem::path> stdin_file;
  std::optional<std::filesystem::path> stdout_file;  // created or emptied
  std::optional<std::filesystem::path> stderr_file;
  std::optional<std::string> stdin_text;       // handed over through a pipe
  std::vector<std::string> environment;        // NAME=VALUE, beside (or over) wbstudy's own
};

struct ProcessOutcome {
  int start_error = 0;  // errno when the program could not be started
  int status = 0;       // its exit status, or 128 + the signal that ended it
};

ProcessOutcome run_process(const ProcessRequest& request);

}  // namespace wb::study
