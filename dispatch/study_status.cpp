/*
 * Judges each condition from its results, its running marker and its recorded verdict, then prints
 * the counts and details for the whole study. show_status keeps one vector of statuses, in the
 * order of the study's conditions, which refresh fills and later updates and which report and
 * tally read. While something runs and a progress line is wanted, it polls once a second and
 * reports again at the end.
 */
#include "dispatch/study_status.h"

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "dispatch/condition_run.h"
#include "dispatch/running_marker.h"
#include "study/progress_line.h"

namespace wb::study {

namespace {

constexpr auto kPollInterval = std::chrono::seconds(1);

struct Tally {
  std::size_t complete = 0, running = 0, failed = 0, to_run = 0;
};

Tally tally(const std::vector<ConditionStatus>& statuses) {
  Tally t;
  for (const ConditionStatus& status : statuses) {
    switch (status.state) {
      case ConditionState::complete:
        ++t.complete;
        break;
      case ConditionState::running:
        ++t.running;
        break;
      case ConditionState::failed:
        ++t.failed;
        break;
      case ConditionState::to_run:
        ++t.to_run;
        break;
    }
  }
  return t;
}

// Complete conditions stay so; the others are looked at again.
void refresh(const Study& study, const std::string& program_name,
             std::vector<ConditionStatus>& statuses) {
  // On the first call the vector is empty and an entry is appended for each condition; later calls
  // replace entry c in place, so index c means the same condition in both lists.
  for (std::size_t c = 0; c < study.conditions.size(); ++c) {
    if (c < statuses.size() && statuses[c].state == ConditionState::complete) continue;
    ConditionStatus status = condition_status(study, study.conditions[c], program_name);
    if (c < statuses.size()) {
      statuses[c] = std::move(status);
    } else {
      statuses.push_back(std::move(status));
    }
  }
}

std::string counts_text(const Tally& t) {
  return std::to_string(t.complete) + " complete, " + std::to_string(t.running) + " running, " +
         std::to_string(t.failed) + " failed, " + std::to_string(t.to_run) + " to run";
}

void report(const Study& study, const std::vector<ConditionStatus>& statuses, std::ostream& out) {
  const std::size_t total = study.conditions.size();
  out << total << " condition" << (total == 1 ? "" : "s") << ": " << counts_text(tally(statuses))
      << "\n";
  std::string to_run;
  // c moves past a whole stretch of to_run conditions at once: with c002, c003, c004 and c006 to
  // run, the text becomes 'c002-c004, c006'.
  for (std::size_t c = 0; c < statuses.size();) {
    const ConditionStatus& status = statuses[c];
    if (status.state == ConditionState::running) {
      out << study.describe(study.conditions[c]) << ": running " << status.detail << "\n";
    } else if (status.state == ConditionState::failed) {
      out << study.describe(study.conditions[c]) << ": failed: " << status.detail << "\n";
    }
    if (status.state != ConditionState::to_run) {
      ++c;
      continue;
    }
    std::size_t last = c;
    while (last + 1 < statuses.size() && statuses[last + 1].state == ConditionState::to_run) ++last;
    to_run += (to_run.empty() ? "" : ", ") + study.conditions[c].id;
    if (last > c) to_run += "-" + study.conditions[last].id;
    c = last + 1;
  }
  if (!to_run.empty()) out << "to run: " << to_run << "\n";
}

}  // namespace

ConditionStatus condition_status(const Study& study, const Condition& condition,
                                 const std::string& program_name) {
  // The order of the checks decides: complete results count whatever marker is left beside them,
  // and a marker counts before a recorded verdict, so a condition with a living run shows as
  // running even if an earlier verdict is there.
  if (condition_complete(study, condition)) return {ConditionState::complete, ""};
  if (const auto marker = read_running_marker(study.folder(condition))) {
    if (liveness(*marker) != Liveness::gone) {
      return {ConditionState::running, describe_marker(*marker)};
    }
    return {ConditionState::failed,
            "its run " + describe_marker(*marker) + " stopped before " + program_name + " ended"};
  }
  const ConditionVerdict verdict = check_condition(study, condition, program_name);
  if (verdict.recorded) return {ConditionState::failed, verdict.reason};
  return {ConditionState::to_run, ""};
}

int show_status(const Study& study, const std::string& program_name, bool progress,
                std::ostream& out) {
  std::vector<ConditionStatus> statuses;
  refresh(study, program_name, statuses);
  report(study, statuses, out);
  if (progress && tally(statuses).running > 0) {
    {
      // The inner block ends the line's life before the second report writes to the same stream.
      ProgressLine line(out, true);
      while (tally(statuses).running > 0) {
        line.show(counts_text(tally(statuses)) + " (Ctrl-C leaves; the run goes on)");
        std::this_thread::sleep_for(kPollInterval);
        refresh(study, program_name, statuses);
      }
    }
    report(study, statuses, out);
  }
  // Failed conditions end the polling too, so the status can be 1 after nothing runs any more.
  return tally(statuses).complete == statuses.size() ? 0 : 1;
}

}  // namespace wb::study
