#pragma once

// `wbstudy run`, `run-condition` and `status` as their command lines give
// them: the study loaded, its edition's program found, the work handed to
// the runner, the Slurm array or the status.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace wb::study {

struct RunCommand {
  std::string dir;
  std::optional<int> jobs;
  std::optional<std::string> edition;
  std::optional<std::string> program;
  std::vector<std::string> sshlogins;
  std::optional<std::string> ssh;
  bool slurm = false;   // write the job array's script
  bool submit = false;  // and submit it
  std::optional<std::string> partition;
  std::optional<std::string> time_limit;
};

// Runs the conditions not complete here or on the ssh hosts, or writes the
// Slurm job array (told on `err`) or submits it, following it with a
// progress line where `out_is_terminal`. Logs `command_line` among the
// study's commands. Returns the exit status; throws StudyError.
int run_command(const RunCommand& command, const std::vector<std::string>& command_line,
                bool out_is_terminal, std::ostream& out, std::ostream& err);

// Runs one condition, by number (from 1) or id, as the jobs of run and of
// the job array do. Returns the exit status.
int run_condition_command(const std::string& dir, const std::string& task,
                          const std::optional<std::string>& program, std::ostream& out,
                          std::ostream& err);

// The study's status on `out`, followed while conditions run where
// `out_is_terminal`. Returns the exit status.
int status_command(const std::string& dir, bool out_is_terminal, std::ostream& out);

}  // namespace wb::study
