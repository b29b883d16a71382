/*
 * Runs the conditions of a study and decides which of them still need it. What one process knows
 * of another's run lies in the condition's folder: condition_complete reads the status and results
 * files there, both to skip finished work and to judge a batch afterwards. run_condition clears
 * old output, runs the program, writes the status and the records, and only then sorts out how the
 * run ended. run_study and sbatch_script run nothing themselves; they hand GNU parallel or Slurm a
 * command line that starts this same executable with run-condition.
 */
#include "study/runner.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <system_error>

#include "study/process.h"
#include "study/results_file.h"
#include "study/run_record.h"
#include "study/study_error.h"

namespace wb::study {

namespace {

// The error_code overload makes a missing or unreachable path count as not executable instead of
// throwing. The file type is tested as well because a folder passes access with X_OK too.
bool is_executable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

// The exit status an earlier run left, or nullopt when there is no status file or it does not
// begin with a number. An empty file is therefore not mistaken for status 0.
std::optional<int> status_of(const std::filesystem::path& folder) {
  const auto text = read_text_file(folder / kStatusFile);
  if (!text) return std::nullopt;
  char* end = nullptr;
  const long status = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str()) return std::nullopt;
  return static_cast<int>(status);
}

// The fatal error report's message line on a screen, e.g. "File not found
// in module ROVIN    at address 2B20:0018".
std::string fatal_report_of(const std::filesystem::path& screen) {
  const auto text = read_text_file(screen);
  if (!text) return {};
  std::istringstream lines(*text);
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    // A later match replaces an earlier one, so the report nearest the end of the screen is kept.
    if (line.find(" in module ") != std::string::npos) found = line;
  }
  return found;
}

std::string first_line(const std::optional<std::string>& text) {
  if (!text) return {};
  // Without a newline find gives npos, and substr then takes the whole text.
  return text->substr(0, text->find('\n'));
}

void remove_if_there(const std::filesystem::path& path) {
  std::error_code error;
  // A file that is not there is no error for remove, so only a real failure, such as a folder
  // without write permission, throws.
  std::filesystem::remove(path, error);
  if (error) throw StudyError("cannot remove " + path.string() + ": " + error.message());
}

}  // namespace

std::filesystem::path own_path() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw StudyError("cannot find wbstudy's own path: " + error.message());
  return path;
}

std::string edition_for(const Study& study, const std::optional<std::string>& requested) {
  if (requested && *requested != "rovin" && *requested != "rovak") {
    throw StudyError("unknown edition '" + *requested + "': rovak or rovin");
  }
  // An empty study.edition means that the plan ties the study to neither edition, so whatever was
  // asked for is accepted.
  if (requested && !study.edition.empty() && *requested != study.edition) {
    throw StudyError("the study in " + study.dir.string() + " planned " +
                     (study.edition == "rovin" ? "ROVIN seed answers" : "ROVAK clocks") +
                     ", so it runs with --edition " + study.edition);
  }
  if (requested) return *requested;
  return study.edition.empty() ? "rovak" : study.edition;
}

std::filesystem::path find_program(const std::string& edition,
                                   const std::optional<std::filesystem::path>& given) {
  // A given program that cannot run is an error, with no search elsewhere. The path is made
  // absolute because the program is started with the condition's folder as its working directory.
  if (given) {
    if (!is_executable(*given)) throw StudyError(given->string() + " is not an executable program");
    return std::filesystem::absolute(*given);
  }
  const auto beside = own_path().parent_path() / edition;
  if (is_executable(beside)) return beside;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // Empty entries are passed over, although a shell takes them as the current directory:
    // "/usr/bin::/bin" searches just the two named folders.
    if (!dir.empty()) {
      const auto candidate = std::filesystem::path(dir) / edition;
      if (is_executable(candidate)) return std::filesystem::absolute(candidate);
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  throw StudyError("no program " + edition + " beside wbstudy (" + beside.parent_path().string() +
                   ") or on PATH: install the workbench or give --program PATH");
}

bool condition_complete(const Study& study, const Condition& condition) {
  // A missing status compares unequal to 0, so a condition that never ran, or was cut off before
  // its status was written, stops here.
  if (status_of(study.folder(condition)) != 0) return false;
  try {
    read_results_file(study.results_path(condition), study.labels.size());
    return true;
  } catch (const StudyError&) {
    return false;
  }
}

bool run_condition(const Study& study, const Condition& condition,
                   const std::filesystem::path& program, std::ostream& out, std::ostream& err) {
  const std::string who = study.describe(condition);
  if (condition_complete(study, condition)) {
    out << who << ": complete, not run again\n";
    return true;
  }
  const auto folder = study.folder(condition);
  const auto answers = folder / kAnswersFile;
  // Tested before anything is removed, so a condition without readable answers keeps the files of
  // its earlier run.
  if (access(answers.c_str(), R_OK) != 0) {
    err << "wbstudy: " << who << ": cannot read its answers " << answers.string() << ": "
        << std::strerror(errno) << "\n";
    return false;
  }
  // What an earlier, unfinished run left goes; the printer file would
  // otherwise gather both runs' pages.
  for (const std::string& name : {study.results_file, std::string(kScreenFile),
                                  std::string(kStderrFile), std::string(kStatusFile),
                                  std::string(kPrinterFile), std::string(kChecksumsFile),
                                  std::string(kRunRecordFile)}) {
    // The old status goes too: if this run is cut off, no status 0 from before can make its output
    // look complete.
    remove_if_there(folder / name);
  }
  ProcessRequest request;
  request.argv = {program.string()};
  if (const auto clock = study.value(condition, "clock")) {
    request.argv.insert(request.argv.end(), {"--clock", *clock});
  }
  request.cwd = folder;
  request.stdin_file = answers;
  request.stdout_file = folder / kScreenFile;
  request.stderr_file = folder / kStderrFile;
  const auto started = std::chrono::system_clock::now();
  const ProcessOutcome outcome = run_process(request);
  const std::string name = program.filename().string();
  // The program never ran, so no status is written and the condition stays incomplete.
  if (outcome.start_error != 0) {
    err << "wbstudy: " << who << ": cannot start " << program.string() << ": "
        << std::strerror(outcome.start_error) << "\n";
    return false;
  }
  // Failing statuses are written as well, which keeps the condition open for the next run. This
  // comes before the records so that the checksums can cover the status file.
  write_text_file(folder / kStatusFile, std::to_string(outcome.status) + "\n");
  record_condition_run(folder, request.argv, started);
  const auto screen = (folder / kScreenFile).string();
  const auto said = read_text_file(folder / kStderrFile);
  if (outcome.status == 1) {
    const std::string report = fatal_report_of(folder / kScreenFile);
    err << "wbstudy: " << who << ": " << name << " ended with a fatal error report (status 1)"
        << (report.empty() ? "" : ": " + report) << "; its screen is " << screen << "\n";
    return false;
  }
  // Status 2 alone does not show that the answers ran out; without "end of input" on stderr it is
  // reported by the general branch below.
  if (outcome.status == 2 && said && said->find("end of input") != std::string::npos) {
    err << "wbstudy: " << who << ": the answers in " << answers.string() << " ran out before "
        << name << " ended (end of input, status 2); its screen is " << screen << "\n";
    return false;
  }
  if (outcome.status != 0) {
    const std::string line = first_line(said);
    err << "wbstudy: " << who << ": " << name << " ended with status " << outcome.status
        << (line.empty() ? "" : " (" + line + ")") << "; its screen is " << screen << "\n";
    return false;
  }
  // Messages of a run that ended with status 0 do not fail it; they are passed on line by line
  // under the condition's name.
  if (said && !said->empty()) {
    std::istringstream lines(*said);
    for (std::string line; std::getline(lines, line);) out << who << ": " << name << " said: " << line << "\n";
  }
  try {
    // Status 0 is not enough: this is the same check that condition_complete makes, repeated here
    // so that the reason can be told.
    read_results_file(study.results_path(condition), study.labels.size());
  } catch (const StudyError& error) {
    err << "wbstudy: " << who << ": " << error.what() << "\n";
    return false;
  }
  out << who << ": done\n";
  return true;
}

// Nothing can be escaped inside single quotes, so a quote in the text closes the word, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which is still
// one word.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int run_study(const Study& study, const RunRequest& request, std::ostream& out, std::ostream& err) {
  std::vector<std::string> pending;
  for (const Condition& condition : study.conditions) {
    if (!condition_complete(study, condition)) pending.push_back(condition.id);
  }
  const std::size_t total = study.conditions.size();
  out << total << " condition" << (total == 1 ? "" : "s") << ": " << total - pending.size()
      << " complete, " << pending.size() << " to run with " << request.program.string() << "\n";
  if (pending.empty()) return 0;
  // Flushed so that this line comes before what the jobs print to the same place.
  out.flush();

  ProcessRequest parallel;
  parallel.search_path = true;
  // --quote keeps paths with spaces or shell characters whole, since parallel passes its command
  // through a shell. --halt never lets the other conditions go on after one fails.
  parallel.argv = {"parallel", "--will-cite", "--quote", "--halt", "never"};
  if (request.jobs) parallel.argv.insert(parallel.argv.end(), {"--jobs", std::to_string(*request.jobs)});
  for (const std::string& login : request.sshlogins) {
    parallel.argv.insert(parallel.argv.end(), {"--sshlogin", login});
  }
  // The jobs may start in another working directory, as they do on a remote host, so the study's
  // path must not depend on this one.
  const auto dir = std::filesystem::absolute(study.dir).lexically_normal().string();
  // parallel puts one condition id in the place of {}; the ids are the arguments after ":::", so
  // they must come last.
  parallel.argv.insert(parallel.argv.end(), {own_path().string(), "run-condition", "--program",
                                             request.program.string(), dir, "{}", ":::"});
  parallel.argv.insert(parallel.argv.end(), pending.begin(), pending.end());
  const ProcessOutcome outcome = run_process(parallel);
  if (outcome.start_error != 0) {
    err << "wbstudy: cannot start GNU parallel (" << std::strerror(outcome.start_error)
        << "); it runs the conditions: install the Debian package parallel\n";
    return 1;
  }
  std::vector<std::string> failed;
  for (const std::string& id : pending) {
    // Success is read from the folders and not from parallel's exit status, so a job that died
    // without a message is counted as failed too.
    if (!condition_complete(study, study.find(id))) failed.push_back(id);
  }
  if (failed.empty()) {
    out << "all " << total << " conditions complete\n";
    return 0;
  }
  err << "wbstudy: " << failed.size() << " of " << total << " conditions did not complete:";
  for (const std::string& id : failed) err << " " << id;
  err << " (their messages are above; run again to retry only these)\n";
  return 1;
}

std::string sbatch_script(const Study& study, const std::filesystem::path& program) {
  const auto dir = std::filesystem::absolute(study.dir).lexically_normal().string();
  std::string script = "#!/bin/bash\n";
  script += "# Written by wbstudy run --slurm. Submit it with: sbatch " + shell_quoted(dir + "/study.sbatch") + "\n";
  script += "# Task i runs condition i of the study (line i + 1 of conditions.csv) in its own\n";
  script += "# folder; a condition that is complete is not run again.\n";
  // sbatch stops reading #SBATCH lines at the first command, so they must all stand above set -u.
  script += "#SBATCH --job-name=wbstudy\n";
  script += "#SBATCH --array=1-" + std::to_string(study.conditions.size()) + "\n";
  script += "#SBATCH --ntasks=1\n";
  script += "set -u\n";
  // The task number stays outside shell_quoted because single quotes would keep bash from
  // expanding it. Run without sbatch, the variable is unset and :? ends the script with the
  // message.
  script += "exec " + shell_quoted(own_path().string()) + " run-condition --program " +
            shell_quoted(program.string()) + " " + shell_quoted(dir) +
            " \"${SLURM_ARRAY_TASK_ID:?this script is a Slurm job array: submit it with sbatch}\"\n";
  return script;
}

}  // namespace wb::study
