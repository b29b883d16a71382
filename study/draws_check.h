#pragma once

// The uniforms a condition's run drew, against its planned streams. The
// programs append a line "pass P uniforms D" to the file WORKBENCH_DRAWS
// names at the end of each pass's sampling loop; a condition whose pass drew
// more than its stream was planned for may have drawn another stream's
// uniforms, so it fails, and the summary leaves such a study alone unless
// told. A condition on the long stream draws under its own key, so what it
// drew is recorded and never beyond its stream.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

inline constexpr const char* kDrawsVariable = "WORKBENCH_DRAWS";

// The environment entry the condition's program runs with:
// WORKBENCH_DRAWS=<its folder>/draws.txt, an absolute path.
std::string draws_variable_entry(const Study& study, const Condition& condition);

// The uniforms each pass drew, as recorded; nothing when there is no
// record. Throws StudyError for a record that cannot be read.
std::optional<std::map<int, std::uint64_t>> recorded_draws(const Study& study,
                                                           const Condition& condition);

struct DrawsVerdict {
  bool overdrew = false;  // the condition fails
  std::string message;    // why, or a note; empty when all is well (the condition not named)
};

// What the condition's record says against its plan. A study that plans no
// streams, or a run that recorded nothing, is not checked (the latter with
// a note).
DrawsVerdict check_draws(const Study& study, const Condition& condition);

// The message of each condition of the study that overdrew, naming it.
std::vector<std::string> overdrawn_conditions(const Study& study);

// For the summary and the report: says on `err` each condition that
// overdrew and, unless `allowed`, refuses the study (StudyError), since
// such a condition's samples may not be independent of another's.
void refuse_overdrawn(const Study& study, bool allowed, std::ostream& err);

}  // namespace wb::study
