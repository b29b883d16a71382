/*
 * Renders a study as a Slurm job array and, on submission, sees it through to a verdict on the
 * conditions it started. submit_study writes the script, plans which conditions to start, gives
 * sbatch their numbers, polls squeue through follow, asks sacct for final states still unknown,
 * then judges the conditions by their folders. A task's number is its condition's position plus
 * one throughout, which ties Slurm's answers to the study. Slurm's states decide when to stop
 * waiting and help explain failures; they do not decide success.
 */
#include "dispatch/slurm.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>

#include "dispatch/condition_run.h"
#include "dispatch/process.h"
#include "dispatch/runner.h"
#include "dispatch/running_marker.h"
#include "study/progress_line.h"
#include "study/quoting.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// The thirtieth failed poll in a row comes after 29 of these pauses, about half a minute plus
// squeue's own time.
constexpr auto kPollInterval = std::chrono::seconds(1);
// squeue failing this many polls in a row (the controller gone) ends the
// following; the job itself goes on.
constexpr int kFailedPollsTolerated = 30;

void check_script_path(const std::string& what, const std::string& path) {
  if (has_control_character(path)) {
    throw StudyError(what + " '" + visible(path) +
                     "' holds a newline or another control character, which a Slurm batch "
                     "script cannot hold: rename it");
  }
}

// Digits pass without being listed in allowed; empty text fails. With ":-", "1-12:30" passes and
// "10m" fails at the m.
bool all_of(const std::string& text, std::string_view allowed) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || allowed.find(c) != std::string_view::npos;
  });
}

// Option values go into #SBATCH lines and onto sbatch's command line: only
// the characters their syntax needs.
void check_options(const SlurmOptions& options) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  if (options.partition && (!all_of(*options.partition, std::string(kLetters) + "_.,-") ||
                            options.partition->front() == '-')) {
    throw StudyError("--partition '" + visible(*options.partition) +
                     "': a partition name is letters, digits, '_', '.' and '-' (a list with ',')");
  }
  if (options.time_limit && !all_of(*options.time_limit, ":-") &&
      *options.time_limit != "UNLIMITED" && *options.time_limit != "INFINITE") {
    throw StudyError("--time '" + visible(*options.time_limit) +
                     "': a time limit is MINUTES, MM:SS, HH:MM:SS, DAYS-HH[:MM[:SS]] or UNLIMITED");
  }
}

// Slurm reads the part after % as the most tasks to run at once: "1-3,7" with a limit of 4 gives
// "1-3,7%4".
std::string array_spec(const std::string& tasks, const SlurmOptions& options) {
  return tasks + (options.tasks_at_once ? "%" + std::to_string(*options.tasks_at_once) : "");
}

// A task's output, relative to the job's working folder (the study's):
// c%3a is c001 for task 1, as the condition ids are numbered.
std::string output_pattern(const Study& study) {
  // The id of the last condition, less its leading letter, gives the number of digits: c012 makes
  // the width 3, so Slurm's zero padding matches the folder names.
  const std::size_t width =
      condition_id(study.conditions.size(), study.conditions.size()).size() - 1;
  return "c%" + std::to_string(width) + "a/" + kSlurmOutputFile;
}

// States not listed, such as COMPLETING, count as still active. The match is exact, so words after
// the state must be cut off first.
bool is_final_state(const std::string& state) {
  static const std::vector<std::string> kFinal = {"COMPLETED", "FAILED",    "CANCELLED",
                                                  "TIMEOUT",   "NODE_FAIL", "OUT_OF_MEMORY",
                                                  "BOOT_FAIL", "DEADLINE",  "PREEMPTED"};
  return std::find(kFinal.begin(), kFinal.end(), state) != kFinal.end();
}

// The state of each task of the job, by task number, as one squeue answers.
struct QueueAnswer {
  bool answered = false;  // squeue ran and knew the job
  bool gone = false;      // the controller no longer knows the job
  std::string trouble;    // why squeue did not answer
  std::map<std::size_t, std::string> states;
};

// One of Slurm's commands, its output kept.
ProcessOutcome ask_slurm(std::vector<std::string> argv) {
  ProcessRequest request;
  request.search_path = true;
  request.capture_output = true;
  request.argv = std::move(argv);
  return run_process(request);
}

QueueAnswer ask_queue(const std::string& job) {
  // --array gives a pending array one line per task instead of one folded line, and --states=all
  // includes tasks that ended. A line reads like 3|RUNNING.
  const ProcessOutcome outcome = ask_slurm(
      {"squeue", "--noheader", "--array", "--states=all", "--jobs=" + job, "--format=%K|%T"});
  QueueAnswer answer;
  if (outcome.start_error != 0) {
    answer.trouble = "cannot start squeue";
    return answer;
  }
  if (outcome.status != 0) {
    // Only this message means the job is gone; other failures may pass, so follow counts them and
    // polls again.
    answer.gone = outcome.errors.find("Invalid job id") != std::string::npos;
    answer.trouble = outcome.errors.substr(0, outcome.errors.find('\n'));
    return answer;
  }
  answer.answered = true;
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    const auto bar = line.find('|');
    if (bar == std::string::npos) continue;
    const auto task = whole_number(line.substr(0, bar));
    if (task) answer.states[*task] = line.substr(bar + 1);
  }
  return answer;
}

// Where accounting is kept, the final states of a job the controller has
// already let go; nothing where it is not.
void ask_accounting(const std::string& job, std::map<std::size_t, std::string>& states) {
  const ProcessOutcome outcome = ask_slurm({"sacct", "--noheader", "--parsable2", "--allocations",
                                            "--jobs=" + job, "--format=JobID,State"});
  if (outcome.start_error != 0 || outcome.status != 0) return;
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    const auto underscore = line.find('_');
    const auto bar = line.find('|');
    // In "12_3|FAILED" the task lies between underscore and bar. In "12|NODE_FAIL" the underscore
    // belongs to the state, so the line is skipped, which also keeps the length below from
    // wrapping around.
    if (underscore == std::string::npos || bar == std::string::npos || bar < underscore) continue;
    const auto task = whole_number(line.substr(underscore + 1, bar - underscore - 1));
    std::string state = line.substr(bar + 1);
    state = state.substr(0, state.find(' '));  // "CANCELLED by 0"
    if (task && is_final_state(state)) states[*task] = state;
  }
}

// Tasks squeue has not listed yet are in none of the counts, so these may add up to less than
// tasks. A state neither final nor PENDING counts as running: COMPLETED, RUNNING, COMPLETING and
// PENDING give 1 ended, 2 running, 1 pending.
std::string progress_text(const std::string& job, const std::map<std::size_t, std::string>& states,
                          std::size_t tasks) {
  std::size_t pending = 0;
  std::size_t running = 0;
  std::size_t ended = 0;
  for (const auto& [task, state] : states) {
    if (is_final_state(state)) {
      ++ended;
    } else if (state == "PENDING") {
      ++pending;
    } else {
      ++running;
    }
  }
  return "Slurm job " + job + ": " + std::to_string(ended) + " of " + std::to_string(tasks) +
         " tasks ended, " + std::to_string(running) + " running, " + std::to_string(pending) +
         " pending";
}

// Follows the job until none of its tasks is pending or running: `ended`,
// with the final state of each task seen in one (a task the controller let
// go between two looks has none); not ended when squeue stopped answering.
struct Followed {
  bool ended = false;
  std::map<std::size_t, std::string> states;
};

// Polls until squeue reports no active task, says the job is unknown, or fails too often in a row;
// the last leaves ended false, so that the caller does not judge tasks that may still run.
Followed follow(const std::string& job, std::size_t tasks, bool progress, std::ostream& out,
                std::ostream& err) {
  ProgressLine line(out, progress);
  Followed followed;
  int failed_polls = 0;
  for (;;) {
    const QueueAnswer answer = ask_queue(job);
    // The controller forgets a job some time after it ends, so an unknown id counts as ended.
    if (answer.gone) break;
    if (!answer.answered) {
      if (++failed_polls >= kFailedPollsTolerated) {
        line.clear();
        err << "wbstudy: stopped following Slurm job " << job << ": squeue: " << answer.trouble
            << " (the job goes on; wbstudy status shows its conditions)\n";
        return followed;
      }
    } else {
      failed_polls = 0;
      // Merged, not replaced, so a task missing from a later answer keeps its last state.
      for (const auto& [task, state] : answer.states) followed.states[task] = state;
      // Looks at this answer alone: a task last seen RUNNING and then dropped by the controller
      // would keep the merged map active for ever.
      const bool active =
          std::any_of(answer.states.begin(), answer.states.end(),
                      [](const auto& entry) { return !is_final_state(entry.second); });
      if (!active) break;
      line.show(progress_text(job, followed.states, tasks));
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  line.clear();
  // A state still not final here is a stale sighting. Dropping it keeps failure_reason from saying
  // a task ended RUNNING, and makes the map smaller than the task list, which sends submit_study
  // to sacct.
  std::erase_if(followed.states, [](const auto& entry) { return !is_final_state(entry.second); });
  followed.ended = true;
  return followed;
}

// The last line Slurm itself wrote into a task's output ("slurmstepd:
// error: *** JOB 12 ON node CANCELLED AT ... DUE TO TIME LIMIT ***").
std::string slurm_words(const std::filesystem::path& output) {
  const auto text = read_text_file(output);
  return text ? last_line_with(*text, "slurmstepd") : "";
}

std::string failure_reason(const Study& study, const Condition& condition, const std::string& job,
                           std::size_t task, const std::map<std::size_t, std::string>& states,
                           const std::string& program_name) {
  // A recorded run supplies its own reason. The text built below is for a task cut off earlier,
  // such as "its Slurm task 12_3 ended TIMEOUT before the condition's exit status was recorded".
  const ConditionVerdict verdict = check_condition(study, condition, program_name);
  if (verdict.recorded) return verdict.reason;
  const auto output = study.folder(condition) / kSlurmOutputFile;
  const auto state = states.find(task);
  std::string reason = "its Slurm task " + job + "_" + std::to_string(task) + " ended";
  if (state != states.end()) reason += " " + state->second;
  reason += " before the condition's exit status was recorded";
  if (const std::string words = slurm_words(output); !words.empty()) reason += " (" + words + ")";
  return reason + "; its output is " + output.string();
}

void clear_stale_marker(const Study& study, const Condition& condition, const std::string& job,
                        std::size_t task) {
  const auto folder = study.folder(condition);
  const auto marker = read_running_marker(folder);
  // A marker naming another task, or none, belongs to a different run and stays.
  if (marker && marker->slurm_task == job + "_" + std::to_string(task)) {
    remove_running_marker(folder);
  }
}

}  // namespace

// Joins runs of consecutive numbers: for 1, 2, 3, 7, i at 0 and j at 2 give "1-3", then 7 stands
// alone, giving "1-3,7". Numbers must ascend for runs to be found; an empty list gives empty text.
std::string task_ranges(const std::vector<std::size_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ",";
    text += std::to_string(numbers[i]);
    if (j > i) text += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return text;
}

std::string sbatch_script(const Study& study, const std::filesystem::path& program,
                          const SlurmOptions& options) {
  const std::string own = own_path().string();
  const std::string dir = std::filesystem::absolute(study.dir).lexically_normal().string();
  check_script_path("wbstudy's path", own);
  check_script_path("the program's path", program.string());
  check_script_path("the study folder", dir);
  check_options(options);
  std::string script = "#!/bin/bash\n";
  script += "# Written by wbstudy run --slurm: a Slurm job array whose task i runs condition i\n";
  script += "# of the study (line i + 1 of conditions.csv) in its own folder; a condition that\n";
  script += "# is complete is not run again. Submit it with sbatch, or with wbstudy run --slurm\n";
  script += "# --submit, which submits only the conditions not complete and follows them.\n";
  script += "#SBATCH --job-name=wbstudy\n";
  // The script covers the whole study, so it needs no change as conditions complete; submit_study
  // narrows the range on sbatch's command line, which overrides these lines.
  const std::string all = "1-" + std::to_string(study.conditions.size());
  script += "#SBATCH --array=" + array_spec(all, options) + "\n";
  script += "#SBATCH --ntasks=1\n";
  if (options.partition) script += "#SBATCH --partition=" + *options.partition + "\n";
  if (options.time_limit) script += "#SBATCH --time=" + *options.time_limit + "\n";
  script += "set -u\n";
  // exec puts wbstudy in the shell's place, so its exit status is the script's own. The :? form
  // ends the script with the message where SLURM_ARRAY_TASK_ID is unset or empty, as outside an
  // array.
  script +=
      "exec " + shell_quoted(own) + " run-condition --program " + shell_quoted(program.string()) +
      " -- " + shell_quoted(dir) +
      " \"${SLURM_ARRAY_TASK_ID:?this script is a Slurm job array: submit it with sbatch}\"\n";
  return script;
}

int submit_study(const Study& study, const std::filesystem::path& program,
                 const SlurmOptions& options, bool progress, std::ostream& out, std::ostream& err) {
  const auto script = study.dir / kBatchScript;
  write_text_file(script, sbatch_script(study, program, options));
  const RunPlan plan = plan_run(study, out);
  if (plan.to_run.empty()) {
    say_plan(study, plan, "", out);
    return report_outcome(study, plan, {}, out, err);
  }
  std::vector<std::size_t> tasks;
  for (const Condition* condition : plan.to_run) {
    // The pointer's offset in study.conditions is the index, so the plan must point into this same
    // vector: the third condition becomes task 3.
    tasks.push_back(static_cast<std::size_t>(condition - study.conditions.data()) + 1);
  }
  ProcessRequest sbatch;
  sbatch.search_path = true;
  sbatch.capture_output = true;
  sbatch.cwd = study.dir;
  sbatch.argv = {"sbatch",
                 "--parsable",
                 "--array=" + array_spec(task_ranges(tasks), options),
                 "--output=" + output_pattern(study),
                 "--",
                 script.string()};
  const ProcessOutcome submitted = run_process(sbatch);
  if (submitted.start_error != 0) {
    throw StudyError("cannot start sbatch, which submits the job array: install the Debian "
                     "package slurm-client, or run on a machine of the cluster");
  }
  // --parsable prints the id, followed by a semicolon and the cluster's name on some setups:
  // "12;east" gives "12".
  const std::string job = submitted.output.substr(0, submitted.output.find_first_of(";\n"));
  if (submitted.status != 0 || !whole_number(job)) {
    // With no text but newlines, find_last_not_of returns npos; adding 1 wraps to 0 and leaves
    // said empty.
    const std::string said =
        submitted.errors.substr(0, submitted.errors.find_last_not_of('\n') + 1);
    throw StudyError("sbatch did not take the job array " + script.string() + " (status " +
                     std::to_string(submitted.status) + ")" + (said.empty() ? "" : ": " + said));
  }
  say_plan(study, plan, "as Slurm job " + job + " (" + script.string() + ")", out);
  out.flush();

  Followed followed = follow(job, tasks.size(), progress, out, err);
  // Tasks may still be running, so no marker is cleared and no condition is called failed.
  if (!followed.ended) return 1;
  if (followed.states.size() < tasks.size()) ask_accounting(job, followed.states);
  const std::string name = program.filename().string();
  std::vector<const Condition*> failed;
  // tasks was filled from plan.to_run in order, so k names the same condition in both.
  for (std::size_t k = 0; k < tasks.size(); ++k) {
    const Condition& condition = *plan.to_run[k];
    if (condition_complete(study, condition)) {
      out << study.describe(condition) << ": done\n";
      continue;
    }
    // The job is over: a marker of its task is one its wbstudy could not clear.
    clear_stale_marker(study, condition, job, tasks[k]);
    err << "wbstudy: " << study.describe(condition) << ": "
        << failure_reason(study, condition, job, tasks[k], followed.states, name) << "\n";
    failed.push_back(&condition);
  }
  return report_outcome(study, plan, failed, out, err);
}

}  // namespace wb::study
