#pragma once

// `wbstudy run --slurm`: the study as a Slurm job array, DIR/study.sbatch,
// whose task i runs condition i as run_condition does; with --submit, the
// conditions not complete submitted with sbatch and followed to their end.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

inline constexpr const char* kBatchScript = "study.sbatch";

struct SlurmOptions {
  std::optional<std::string> partition;   // sbatch --partition
  std::optional<std::string> time_limit;  // sbatch --time, per task
  std::optional<int> tasks_at_once;       // the array's %N
};

// The job array's script. Its paths stand in it as single-quoted words;
// a path or option that no quoting makes safe in a batch script (a control
// character: sbatch reads its directives line by line) is refused with
// StudyError.
std::string sbatch_script(const Study& study, const std::filesystem::path& program,
                          const SlurmOptions& options);

// Task numbers, ascending, as an array list: "1-3,5,7-9".
std::string task_ranges(const std::vector<std::size_t>& numbers);

// Writes the script, submits the conditions not complete as one job array
// and follows it until no task is left, with a progress line when
// `progress`; then says why each condition that did not complete failed.
// Returns the exit status: 0 when every condition is complete.
int submit_study(const Study& study, const std::filesystem::path& program,
                 const SlurmOptions& options, bool progress, std::ostream& out, std::ostream& err);

}  // namespace wb::study
