/*
 * Takes one condition of a study from its answers to a verdict, with the files in the condition's
 * folder as the state its steps share. run_condition passes over a finished condition; otherwise
 * begin_run clears the folder, the process runs, and end_run receives its outcome. end_run writes
 * the status file before it calls check_condition, which judges by files alone, so the same
 * verdict can be reached again later. edition_for and find_program settle beforehand which program
 * is started.
 */
#include "dispatch/condition_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <system_error>

#include "console/fatal_report.h"
#include "dispatch/running_marker.h"
#include "run/driver.h"
#include "study/draws_check.h"
#include "study/results_file.h"
#include "study/run_record.h"
#include "study/study_error.h"
#include "study/text.h"

namespace wb::study {

namespace {

// The error_code overload turns a missing path into false instead of an exception. The file test
// is needed because folders usually carry the execute permission too.
bool is_executable(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

std::optional<int> status_of(const std::filesystem::path& folder) {
  const auto text = read_text_file(folder / kStatusFile);
  if (!text) return std::nullopt;
  int status = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), status);
  // Text after the digits is ignored, so "0\n" reads as 0. Text that does not begin with a number,
  // even one with a leading blank, counts as no status.
  if (error != std::errc{} || end == text->data()) return std::nullopt;
  return status;
}

// The fatal error report's message line on a screen, e.g. "File not found
// in module ROVIN    at address 2B20:0018".
std::string fatal_report_of(const std::filesystem::path& screen) {
  const auto text = read_text_file(screen);
  return text ? last_line_with(*text, kFatalReportModule) : "";
}

// Absent and empty text both give an empty list, and a final newline adds no empty line.
std::vector<std::string> lines_of(const std::optional<std::string>& text) {
  std::vector<std::string> lines;
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file that is already absent is no error here; a removal that fails throws.
void remove_if_there(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) throw StudyError("cannot remove " + path.string() + ": " + error.message());
}

// When the run began: when begin_run marked its folder (now, without a mark).
std::chrono::system_clock::time_point run_began(const std::filesystem::path& folder) {
  struct stat status {};
  // The time is the marker's last modification, so it holds only while the marker stands
  // untouched.
  if (stat((folder / kRunningFile).c_str(), &status) != 0) return std::chrono::system_clock::now();
  return std::chrono::system_clock::from_time_t(status.st_mtim.tv_sec) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(
             std::chrono::nanoseconds(status.st_mtim.tv_nsec));
}

}  // namespace

// On Linux this link leads to the running executable, so the answer depends neither on argv[0] nor
// on the current folder.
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
  const std::string planned(edition_text(study.edition));
  // A planned edition accepts only its own name: with "rovin" planned, a request for "rovak"
  // throws. An unplanned study takes either.
  if (requested && study.edition != StudyEdition::unplanned && *requested != planned) {
    throw StudyError("the study in " + study.dir.string() + " planned " +
                     std::string(planned_streams_text(study)) + ", so it runs with --edition " +
                     planned);
  }
  if (requested) return *requested;
  return std::string(program_edition(study.edition).program);
}

std::filesystem::path find_program(const std::string& edition,
                                   const std::optional<std::filesystem::path>& given) {
  // A given path is final: when it cannot be executed this throws and does not fall back to the
  // search below.
  if (given) {
    if (!is_executable(*given)) throw StudyError(given->string() + " is not an executable program");
    // Made absolute because the child starts in the condition's folder, where a relative path
    // would name something else.
    return std::filesystem::absolute(*given);
  }
  const auto beside = own_path().parent_path() / edition;
  if (is_executable(beside)) return beside;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry is skipped; it does not stand for the current folder here.
    if (!dir.empty()) {
      const auto candidate = std::filesystem::path(dir) / edition;
      if (is_executable(candidate)) return std::filesystem::absolute(candidate);
    }
    // With "/a:/b" the first round tries /a and leaves "/b"; the second finds no colon and ends
    // the search after /b.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  throw StudyError("no program " + edition + " beside wbstudy (" + beside.parent_path().string() +
                   ") or on PATH: install the workbench or give --program PATH");
}

Study with_absolute_dir(Study study) {
  // The normal form drops "." and ".." from the text alone, without following symbolic links. The
  // caller's study is unchanged, as this one is a copy.
  study.dir = std::filesystem::absolute(study.dir).lexically_normal();
  return study;
}

bool condition_complete(const Study& study, const Condition& condition) {
  // A missing status also differs from 0. As begin_run removes the old status and end_run writes
  // the new one, an interrupted run counts as not complete.
  if (status_of(study.folder(condition)) != 0) return false;
  if (check_draws(study, condition).overdrew) return false;
  try {
    // Called only to learn whether it throws; what it reads is dropped.
    read_results_file(study.results_path(condition), study.labels.size());
    return true;
  } catch (const StudyError&) {
    return false;
  }
}

// Called once to start the run and again by end_run to record it, so the request must follow from
// these arguments alone for the record to match.
ProcessRequest condition_process(const Study& study, const Condition& condition,
                                 const std::filesystem::path& program) {
  // The child changes folder before it opens its files, so relative paths would be looked up
  // inside the condition's folder a second time.
  const auto folder = std::filesystem::absolute(study.folder(condition));
  ProcessRequest request;
  request.argv = {program.string()};
  if (const auto clock = study.value(condition, "clock")) {
    request.argv.insert(request.argv.end(), {"--clock", *clock});
  }
  // A key brings the philox generator with it; without one, neither option is passed.
  if (const auto key = study.value(condition, "key")) {
    request.argv.insert(request.argv.end(), {"--generator", "philox", "--key", *key});
  }
  request.cwd = folder;
  request.stdin_file = folder / kAnswersFile;
  request.stdout_file = folder / kScreenFile;
  request.stderr_file = folder / kStderrFile;
  request.environment.push_back(draws_variable_entry(study, condition));
  return request;
}

// The first failing test supplies the reason and ends the check, so the order decides which cause
// is reported. complete stays false until every test has passed.
ConditionVerdict check_condition(const Study& study, const Condition& condition,
                                 const std::string& program_name) {
  ConditionVerdict verdict;
  const auto folder = study.folder(condition);
  const auto status = status_of(folder);
  if (!status) {
    verdict.reason =
        "no exit status of " + program_name + " is recorded in " + (folder / kStatusFile).string();
    return verdict;
  }
  // Set ahead of the other tests, so a run that failed can be told from one that left no status.
  verdict.recorded = true;
  const auto screen = (folder / kScreenFile).string();
  const auto said = read_text_file(folder / kStderrFile);
  if (*status == 1) {
    const std::string report = fatal_report_of(folder / kScreenFile);
    verdict.reason = program_name + " ended with a fatal error report (status 1)" +
                     (report.empty() ? "" : ": " + report) + "; its screen is " + screen;
    return verdict;
  }
  // Status 2 alone is not enough: without the notice on standard error it falls through to the
  // general message below.
  if (*status == 2 && said && said->find(kEndOfInputNotice) != std::string::npos) {
    verdict.reason = "the answers in " + (folder / kAnswersFile).string() + " ran out before " +
                     program_name + " ended (end of input, status 2); its screen is " + screen;
    return verdict;
  }
  // A program killed by a signal lands here too, with 128 plus the signal's number, such as 137
  // for SIGKILL. Only the first line of standard error is quoted.
  if (*status != 0) {
    const auto lines = lines_of(said);
    verdict.reason = program_name + " ended with status " + std::to_string(*status) +
                     (lines.empty() ? "" : " (" + lines.front() + ")") + "; its screen is " +
                     screen;
    return verdict;
  }
  // Filled before the results are tested, so end_run can pass these lines on even when the results
  // file turns out incomplete.
  verdict.said = lines_of(said);
  try {
    read_results_file(study.results_path(condition), study.labels.size());
  } catch (const StudyError& error) {
    verdict.reason = error.what();
    return verdict;
  }
  const DrawsVerdict draws = check_draws(study, condition);
  if (draws.overdrew) {
    verdict.reason = draws.message;
    return verdict;
  }
  verdict.note = draws.message;
  verdict.complete = true;
  return verdict;
}

bool begin_run(const Study& study, const Condition& condition, std::ostream& err) {
  const auto folder = study.folder(condition);
  const auto answers = folder / kAnswersFile;
  // Tested before anything is removed, so a condition whose answers cannot be read keeps its
  // earlier files.
  if (access(answers.c_str(), R_OK) != 0) {
    err << "wbstudy: " << study.describe(condition) << ": cannot read its answers "
        << answers.string() << ": " << std::strerror(errno) << "\n";
    return false;
  }
  // What an earlier, unfinished run left goes; the printer file would
  // otherwise gather both runs' pages.
  for (const std::string& name :
       {study.results_file, std::string(kScreenFile), std::string(kStderrFile),
        std::string(kStatusFile), std::string(kPrinterFile), std::string(kDrawsRecordFile),
        std::string(kChecksumsFile), std::string(kRunRecordFile)}) {
    remove_if_there(folder / name);
  }
  // Marked after the clearing, because the marker's time serves as the start of the run.
  write_running_marker(folder);
  return true;
}

bool end_run(const Study& study, const Condition& condition, const std::filesystem::path& program,
             const ProcessOutcome& outcome, std::ostream& out, std::ostream& err) {
  const std::string who = study.describe(condition);
  const auto folder = study.folder(condition);
  const std::string name = program.filename().string();
  if (outcome.start_error != 0) {
    // Nothing ran, so no status is written, and the condition remains without one.
    remove_running_marker(folder);
    err << "wbstudy: " << who << ": cannot start " << program.string() << ": "
        << std::strerror(outcome.start_error) << "\n";
    return false;
  }
  write_text_file(folder / kStatusFile, std::to_string(outcome.status) + "\n");
  // Must be read before the marker goes; afterwards run_began would give the present time.
  const auto began = run_began(folder);
  remove_running_marker(folder);
  const ProcessRequest process = condition_process(study, condition, program);
  // Failed runs are recorded as well, since this comes before the verdict.
  record_condition_run(folder, {process.environment, process.argv}, began, {kSlurmOutputFile});
  const ConditionVerdict verdict = check_condition(study, condition, name);
  for (const std::string& line : verdict.said) {
    out << who << ": " << name << " said: " << line << "\n";
  }
  if (!verdict.complete) {
    err << "wbstudy: " << who << ": " << verdict.reason << "\n";
    return false;
  }
  if (!verdict.note.empty()) out << who << ": " << verdict.note << "\n";
  out << who << ": done\n";
  return true;
}

bool run_condition(const Study& study, const Condition& condition,
                   const std::filesystem::path& program, std::ostream& out, std::ostream& err) {
  // Must come before begin_run, which would delete the finished results.
  if (condition_complete(study, condition)) {
    out << study.describe(condition) << ": complete, not run again\n";
    return true;
  }
  if (!begin_run(study, condition, err)) return false;
  const ProcessOutcome outcome = run_process(condition_process(study, condition, program));
  return end_run(study, condition, program, outcome, out, err);
}

}  // namespace wb::study
