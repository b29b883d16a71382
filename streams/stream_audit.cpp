/*
 * Gathers the streams that studies hold into one list and reports the first uniform that two of
 * them share. study_streams turns one study's conditions into held streams, each lengthened to
 * what its runs recorded. audit_streams joins those lists with the streams of registered studies
 * that were not passed in, then hands the whole list to first_shared.
 */
#include "streams/stream_audit.h"

#include <algorithm>
#include <set>

#include "streams/draws_check.h"
#include "study/study_error.h"

namespace wb::study {

std::vector<HeldStream> study_streams(const Study& study) {
  const std::string dir = study.dir.string();
  // Streams of a same-seed study carry a common group made from its absolute folder, so two such
  // studies in different folders get different groups. Other studies leave the group empty.
  const std::string group =
      study.same_seed ? "study " + std::filesystem::absolute(study.dir).string() : "";
  std::vector<HeldStream> held;
  for (const Condition& condition : study.conditions) {
    std::optional<std::map<int, std::uint64_t>> drawn;
    try {
      drawn = recorded_draws(study, condition);
    } catch (const StudyError&) {
      // An unreadable record fails the condition's run; the plan stands here.
    }
    // The stream is a copy, because its draws may be raised below and the study's plan must not
    // change.
    for (PlannedStream stream : study.streams_of(condition)) {
      std::string owner = dir + " " + study.describe(condition);
      if (stream.pass != kEveryPass) owner += " pass " + std::to_string(stream.pass);
      // A plan of 1000 draws with 1200 recorded is held as 1200; a shorter record leaves the
      // plan's figure. A stream that serves every pass takes the largest pass, not the sum.
      for (const auto& [pass, draws] : drawn.value_or(std::map<int, std::uint64_t>{})) {
        if (stream.pass == pass || stream.pass == kEveryPass)
          stream.draws = std::max(stream.draws, draws);
      }
      held.push_back({owner, group, stream});
    }
  }
  return held;
}

StreamsAudit audit_streams(const std::vector<Study>& studies,
                           const std::vector<RegisteredStudy>& registered) {
  std::vector<HeldStream> held;
  std::set<std::string> ids;
  for (const Study& study : studies) {
    const auto own = study_streams(study);
    held.insert(held.end(), own.begin(), own.end());
    // These ids keep a study from being compared with its own registry entry, which would report
    // its streams as shared with themselves.
    if (!study.registry_id.empty()) ids.insert(study.registry_id);
  }
  std::size_t others = 0;
  for (const RegisteredStudy& study : registered) {
    if (ids.count(study.id)) continue;
    const auto theirs = held_streams({study});
    held.insert(held.end(), theirs.begin(), theirs.end());
    ++others;
  }
  if (const auto shared = first_shared(held)) return {true, "shared uniforms: " + shared->what};
  const std::size_t count = studies.size() + others;
  return {false, "no uniform is shared among the " + std::to_string(held.size()) + " stream" +
                     (held.size() == 1 ? "" : "s") + " of " + std::to_string(count) + " stud" +
                     (count == 1 ? "y" : "ies")};
}

}  // namespace wb::study
