#include "dispatch/runner.h"

#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <ostream>

#include "dispatch/condition_run.h"
#include "dispatch/process.h"
#include "dispatch/running_marker.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

volatile std::sig_atomic_t stop_signal = 0;

void note_stop_signal(int signal) { stop_signal = signal; }

// While the pool runs, an interrupt, a hang-up or a termination stops it:
// no condition starts any more, the running programs get the signal, and
// once they are recorded wbstudy ends by the signal. The handlers leave
// waitpid with EINTR (no SA_RESTART).
class StopSignals {
 public:
  StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    for (std::size_t k = 0; k < kSignals.size(); ++k) sigaction(kSignals[k], &action, &saved_[k]);
  }
  ~StopSignals() {
    for (std::size_t k = 0; k < kSignals.size(); ++k) sigaction(kSignals[k], &saved_[k], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
  std::array<struct sigaction, 3> saved_{};
};

std::size_t cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<std::size_t>(count) : 1;
}

// One condition's end in the pool: a file that cannot be written fails the
// condition, not the run, and the other programs go on.
bool end_in_pool(const Study& study, const Condition& condition, const RunRequest& request,
                 const ProcessOutcome& outcome, std::ostream& out, std::ostream& err) {
  try {
    return end_run(study, condition, request.program, outcome, out, err);
  } catch (const StudyError& error) {
    err << "wbstudy: " << study.describe(condition) << ": " << error.what() << "\n";
    return false;
  }
}

// wbstudy's own pool: up to `jobs` programs at once, each condition started
// and recorded as run_condition does. Returns the conditions that did not
// complete; `stopped_by` the signal that stopped the pool, or 0.
std::vector<const Condition*> run_here(const Study& study,
                                       const std::vector<const Condition*>& pending,
                                       const RunRequest& request, int& stopped_by,
                                       std::ostream& out, std::ostream& err) {
  const std::size_t jobs = request.jobs ? static_cast<std::size_t>(*request.jobs) : cores();
  const StopSignals signals;
  std::map<pid_t, const Condition*> running;
  std::vector<bool> failed(study.conditions.size(), false);
  const auto fail = [&](const Condition& condition) {
    failed[static_cast<std::size_t>(&condition - study.conditions.data())] = true;
  };
  std::size_t next = 0;
  const auto fill = [&] {
    while (stop_signal == 0 && running.size() < jobs && next < pending.size()) {
      const Condition& condition = *pending[next++];
      try {
        if (!begin_run(study, condition, err)) {
          fail(condition);
          continue;
        }
      } catch (const StudyError& error) {
        err << "wbstudy: " << study.describe(condition) << ": " << error.what() << "\n";
        fail(condition);
        continue;
      }
      ProcessOutcome outcome;
      const pid_t pid =
          start_process(condition_process(study, condition, request.program), outcome.start_error);
      if (pid < 0) {
        end_in_pool(study, condition, request, outcome, out, err);
        fail(condition);
        continue;
      }
      running.emplace(pid, &condition);
    }
  };
  bool forwarded = false;
  fill();
  while (!running.empty()) {
    if (stop_signal != 0 && !forwarded) {
      for (const auto& [pid, condition] : running) kill(pid, stop_signal);
      forwarded = true;
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      throw StudyError(std::string("waiting for the programs failed: ") + std::strerror(errno));
    }
    const auto found = running.find(pid);
    if (found == running.end()) continue;
    const Condition& ended = *found->second;
    running.erase(found);
    // The free place first: the ended condition's check overlaps the next run.
    fill();
    ProcessOutcome outcome;
    outcome.status = exit_status_of(status);
    if (!end_in_pool(study, ended, request, outcome, out, err)) fail(ended);
  }
  stopped_by = stop_signal;
  // Those a signal kept from starting did not complete either.
  std::vector<const Condition*> not_complete;
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (k >= next || failed[static_cast<std::size_t>(pending[k] - study.conditions.data())]) {
      not_complete.push_back(pending[k]);
    }
  }
  return not_complete;
}

// GNU parallel, for the hosts of --sshlogin: each job is `wbstudy
// run-condition` there. Every path and id reaches parallel as input data
// (NUL-separated, four to a job), never in its command template, where
// parallel would expand {}, {#} and {= perl =} and the shell the rest.
void run_on_hosts(const Study& study, const std::vector<const Condition*>& pending,
                  const RunRequest& request, std::ostream& err) {
  ProcessRequest parallel;
  parallel.search_path = true;
  parallel.argv = {"parallel", "--will-cite", "--halt", "never",
                   "--null",   "--max-args",  "4",      "--quote"};
  if (request.jobs) {
    parallel.argv.insert(parallel.argv.end(), {"--jobs", std::to_string(*request.jobs)});
  }
  if (request.ssh) parallel.argv.insert(parallel.argv.end(), {"--ssh", *request.ssh});
  for (const std::string& login : request.sshlogins) {
    parallel.argv.insert(parallel.argv.end(), {"--sshlogin", login});
  }
  parallel.argv.insert(parallel.argv.end(),
                       {"{1}", "run-condition", "--program", "{2}", "--", "{3}", "{4}"});
  std::string input;
  for (const Condition* condition : pending) {
    for (const std::string& field :
         {own_path().string(), request.program.string(), study.dir.string(), condition->id}) {
      input += field;
      input += '\0';
    }
  }
  parallel.stdin_text = input;
  const ProcessOutcome outcome = run_process(parallel);
  if (outcome.start_error != 0) {
    err << "wbstudy: cannot start GNU parallel (" << std::strerror(outcome.start_error)
        << "); it runs the conditions on other hosts: install the Debian package parallel\n";
  }
}

}  // namespace

RunPlan plan_run(const Study& study, std::ostream& out) {
  RunPlan plan;
  for (const Condition& condition : study.conditions) {
    if (condition_complete(study, condition)) {
      ++plan.complete;
      continue;
    }
    const auto marker = read_running_marker(study.folder(condition));
    if (marker && liveness(*marker) == Liveness::alive) {
      out << study.describe(condition) << ": running " << describe_marker(*marker)
          << ", not started again\n";
      plan.running.push_back(&condition);
      continue;
    }
    plan.to_run.push_back(&condition);
  }
  return plan;
}

void say_plan(const Study& study, const RunPlan& plan, const std::string& how, std::ostream& out) {
  const std::size_t total = study.conditions.size();
  out << total << " condition" << (total == 1 ? "" : "s") << ": " << plan.complete << " complete, "
      << plan.to_run.size() << " to run" << (how.empty() ? "" : " " + how) << "\n";
}

int report_outcome(const Study& study, const RunPlan& plan,
                   const std::vector<const Condition*>& failed, std::ostream& out,
                   std::ostream& err) {
  const std::size_t total = study.conditions.size();
  std::vector<const Condition*> not_complete = plan.running;
  not_complete.insert(not_complete.end(), failed.begin(), failed.end());
  if (not_complete.empty()) {
    out << "all " << total << " conditions complete\n";
    return 0;
  }
  std::sort(not_complete.begin(), not_complete.end());
  err << "wbstudy: " << not_complete.size() << " of " << total << " conditions did not complete:";
  for (const Condition* condition : not_complete) err << " " << condition->id;
  err << " (their messages are above; run again to retry only these)\n";
  return 1;
}

int run_study(const Study& study, const RunRequest& request, std::ostream& out, std::ostream& err) {
  const RunPlan plan = plan_run(study, out);
  say_plan(study, plan, "with " + request.program.string(), out);
  if (plan.to_run.empty()) return report_outcome(study, plan, {}, out, err);
  out.flush();
  int stopped_by = 0;
  std::vector<const Condition*> failed;
  if (request.sshlogins.empty()) {
    failed = run_here(study, plan.to_run, request, stopped_by, out, err);
  } else {
    run_on_hosts(study, plan.to_run, request, err);
    for (const Condition* condition : plan.to_run) {
      if (!condition_complete(study, *condition)) failed.push_back(condition);
    }
  }
  const int status = report_outcome(study, plan, failed, out, err);
  if (stopped_by != 0) {
    out.flush();
    std::signal(stopped_by, SIG_DFL);
    std::raise(stopped_by);
  }
  return status;
}

}  // namespace wb::study
