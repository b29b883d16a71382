#pragma once

// `wbstudy run`: the conditions not yet complete, each run as
// run_condition does, on this machine by wbstudy's own pool of processes,
// or on the hosts of --sshlogin through GNU parallel.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "study/study_folder.h"

namespace wb::study {

struct RunRequest {
  std::filesystem::path program;
  std::optional<int> jobs;             // conditions at once (on each host with --sshlogin)
  std::vector<std::string> sshlogins;  // passed on as GNU parallel's --sshlogin
  std::optional<std::string> ssh;      // passed on as GNU parallel's --ssh
};

// The conditions a run starts: those not complete, less those a run on this
// host is running now (each said on `out`).
struct RunPlan {
  std::vector<const Condition*> to_run;
  std::vector<const Condition*> running;  // here, by another run
  std::size_t complete = 0;
};
RunPlan plan_run(const Study& study, std::ostream& out);

// "4 conditions: 3 complete, 1 to run" and how.
void say_plan(const Study& study, const RunPlan& plan, const std::string& how, std::ostream& out);

// Says which conditions are not complete after a run of the plan in which
// `failed` did not complete (or that all are). Returns the exit status: 0
// when every condition of the study is complete.
int report_outcome(const Study& study, const RunPlan& plan,
                   const std::vector<const Condition*>& failed, std::ostream& out,
                   std::ostream& err);

// Runs the conditions not complete. Returns the exit status: 0 when every
// condition is complete afterwards.
int run_study(const Study& study, const RunRequest& request, std::ostream& out, std::ostream& err);

}  // namespace wb::study
