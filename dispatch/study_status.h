#pragma once

// `wbstudy status`: where each condition of a study stands, from the files
// in its folder, wherever it ran.

#include <iosfwd>
#include <string>

#include "study/study_folder.h"

namespace wb::study {

enum class ConditionState { complete, running, failed, to_run };

struct ConditionStatus {
  ConditionState state = ConditionState::to_run;
  std::string detail;  // where it runs, or why it failed
};

// A condition runs while its marker's process lives (a marker from another
// host is taken as running); it failed when its run recorded an exit status
// and no complete results file, or its marker's process is gone.
ConditionStatus condition_status(const Study& study, const Condition& condition,
                                 const std::string& program_name);

// Says how many conditions are complete, running, failed and to run, each
// running and failed one with its detail, the others to run as id ranges.
// With `progress` (a terminal) and conditions running, a progress line
// follows them until none runs, and the status is said again. Returns the
// exit status: 0 when every condition is complete.
int show_status(const Study& study, const std::string& program_name, bool progress,
                std::ostream& out);

}  // namespace wb::study
