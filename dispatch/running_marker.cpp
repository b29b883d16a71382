/*
 * Keeps a small text file of key-and-value lines that ties a condition folder to the process
 * running it. Writing records this process's host, pid and start ticks; liveness later asks the
 * system for the same facts and compares them with a marker read back. Writer and reader share the
 * key names and the rule that the first blank ends the key.
 */
#include "dispatch/running_marker.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <system_error>

#include "study/study_error.h"
#include "study/study_folder.h"

namespace wb::study {

namespace {

std::string host_name() {
  // The size passed leaves out the last byte, which stays zero, so a name cut short is still
  // terminated.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks since boot;
// empty when the process does not exist (or is only a zombie's record).
std::string start_ticks_of(long pid) {
  const auto text = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  if (!text) return {};
  // The program name before it stands in parentheses and may hold blanks or ')' itself, so
  // counting fields starts after the last one.
  const auto close = text->rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(text->substr(close + 1));
  std::string field;
  fields >> field;  // field 3, the state
  if (field == "Z" || field == "X") return {};
  for (int number = 4; number <= 22 && fields >> field; ++number) {
  }
  return field;
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

std::string slurm_task_of_this_process() {
  // Inside an array SLURM_JOB_ID is set too but lacks the task number, so the array pair is tried
  // first.
  const char* array = std::getenv("SLURM_ARRAY_JOB_ID");
  const char* task = std::getenv("SLURM_ARRAY_TASK_ID");
  if (array && task) return std::string(array) + "_" + task;
  const char* job = std::getenv("SLURM_JOB_ID");
  return job ? job : "";
}

}  // namespace

void write_running_marker(const std::filesystem::path& folder) {
  const long pid = static_cast<long>(getpid());
  std::string text = "host " + host_name() + "\npid " + std::to_string(pid) + "\nstart " +
                     start_ticks_of(pid) + "\nsince " + local_time_now() + "\n";
  if (const std::string task = slurm_task_of_this_process(); !task.empty()) {
    text += "slurm " + task + "\n";
  }
  write_text_file(folder / kRunningFile, text);
}

void remove_running_marker(const std::filesystem::path& folder) {
  // A file already absent sets no error, so a second removal succeeds.
  std::error_code error;
  std::filesystem::remove(folder / kRunningFile, error);
  if (error) {
    throw StudyError("cannot remove " + (folder / kRunningFile).string() + ": " + error.message());
  }
}

std::optional<RunningMarker> read_running_marker(const std::filesystem::path& folder) {
  const auto text = read_text_file(folder / kRunningFile);
  if (!text) return std::nullopt;
  RunningMarker marker;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto blank = line.find(' ');
    if (blank == std::string::npos) continue;
    const std::string key = line.substr(0, blank);
    const std::string value = line.substr(blank + 1);
    if (key == "host") marker.host = value;
    // Text that is no number leaves pid at 0, which liveness takes as gone.
    if (key == "pid") std::from_chars(value.data(), value.data() + value.size(), marker.pid);
    if (key == "start") marker.start_ticks = value;
    if (key == "since") marker.since = value;
    if (key == "slurm") marker.slurm_task = value;
  }
  return marker;
}

Liveness liveness(const RunningMarker& marker) {
  if (marker.host != host_name()) return Liveness::elsewhere;
  if (marker.pid <= 0) return Liveness::gone;
  const std::string ticks = start_ticks_of(marker.pid);
  // A reused pid has another start time. The test for empty keeps a marker without ticks from
  // matching a process that no longer exists.
  return !ticks.empty() && ticks == marker.start_ticks ? Liveness::alive : Liveness::gone;
}

std::string describe_marker(const RunningMarker& marker) {
  std::string text = "on " + marker.host + " (wbstudy pid " + std::to_string(marker.pid) + ")";
  if (!marker.since.empty()) text += " since " + marker.since;
  if (!marker.slurm_task.empty()) text += ", Slurm task " + marker.slurm_task;
  return text;
}

}  // namespace wb::study
