#pragma once

// `wbstudy run`: each condition runs in its own folder, the program reading
// answers.txt and writing its screen to screen.txt; a condition whose
// results file is complete (and whose run ended with status 0) is done and
// is never run again, so an interrupted study resumes where it stopped.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

// This program's own path (for the jobs GNU parallel and Slurm start).
std::filesystem::path own_path();

// The edition a run uses: the one asked for, which must agree with what the
// grid planned ({seed} is ROVIN's, a clock ROVAK's), else the planned one,
// else rovak. Throws StudyError on a disagreement or an unknown name.
std::string edition_for(const Study& study, const std::optional<std::string>& requested);

// The program of an edition: `given` when set, else beside wbstudy, else on
// PATH. Throws StudyError when there is none.
std::filesystem::path find_program(const std::string& edition,
                                   const std::optional<std::filesystem::path>& given);

// Whether the condition is done: status 0, a complete results file, and no
// pass that drew beyond its planned stream.
bool condition_complete(const Study& study, const Condition& condition);

// Runs one condition (unless it is done) and says how it went on `out`, or
// why it failed, naming the condition and the file, on `err`. True when the
// condition is complete afterwards.
bool run_condition(const Study& study, const Condition& condition,
                   const std::filesystem::path& program, std::ostream& out, std::ostream& err);

struct RunRequest {
  std::filesystem::path program;
  std::optional<int> jobs;              // GNU parallel's --jobs
  std::vector<std::string> sshlogins;   // passed on as --sshlogin
};

// Runs the conditions that are not done through GNU parallel, each job
// `wbstudy run-condition`. Returns the exit status: 0 when every condition
// is complete afterwards.
int run_study(const Study& study, const RunRequest& request, std::ostream& out, std::ostream& err);

// The Slurm job array: task i runs condition i as run_condition does.
std::string sbatch_script(const Study& study, const std::filesystem::path& program);

// Quotes text for a POSIX shell: one single-quoted word.
std::string shell_quoted(const std::string& text);

}  // namespace wb::study
