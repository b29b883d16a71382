#pragma once

// One condition's run, the same wherever it runs (this machine, an ssh
// host, a Slurm node): the program in the condition's folder reading
// answers.txt and writing its screen to screen.txt. A condition whose
// results file is complete (and whose run ended with status 0) is done and
// is never run again, so an interrupted study resumes where it stopped.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "dispatch/process.h"
#include "study/study_folder.h"

namespace wb::study {

// What a Slurm task writes, beside the condition's own files.
inline constexpr const char* kSlurmOutputFile = "slurm.out";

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

// The study with its folder made absolute: a run starts the program in the
// condition's folder, and its messages name files wherever it was started.
Study with_absolute_dir(Study study);

// Whether the condition is done: status 0, a complete results file, and no
// pass that drew beyond its planned stream.
bool condition_complete(const Study& study, const Condition& condition);

// How a condition's run is started: the program in the condition's folder,
// answers.txt on its input, its screen and standard error to files, its
// clock as --clock, and its environment (WORKBENCH_DRAWS naming its record
// of draws).
ProcessRequest condition_process(const Study& study, const Condition& condition,
                                 const std::filesystem::path& program);

// How a finished run went, judged from the files it left: its status, its
// screen and standard error, its results file.
struct ConditionVerdict {
  bool recorded = false;  // a status was recorded
  bool complete = false;
  std::string reason;             // why not, naming the file to look at
  std::vector<std::string> said;  // the program's standard error after status 0
  std::string note;               // of a complete one: its draws were not checked
};
ConditionVerdict check_condition(const Study& study, const Condition& condition,
                                 const std::string& program_name);

// The two ends of a run, which a pool interleaves over many conditions.
// begin_run clears what an earlier unfinished run left and marks the
// condition running; false, with the reason on `err`, when it cannot run.
// end_run records the outcome, checks the condition and says how it went;
// true when the condition is complete.
bool begin_run(const Study& study, const Condition& condition, std::ostream& err);
bool end_run(const Study& study, const Condition& condition, const std::filesystem::path& program,
             const ProcessOutcome& outcome, std::ostream& out, std::ostream& err);

// Runs one condition (unless it is done) and says how it went on `out`, or
// why it failed, naming the condition and the file, on `err`. True when the
// condition is complete afterwards.
bool run_condition(const Study& study, const Condition& condition,
                   const std::filesystem::path& program, std::ostream& out, std::ostream& err);

}  // namespace wb::study
