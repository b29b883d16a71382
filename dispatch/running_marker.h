#pragma once

// While a condition runs, its folder holds the file `running`: the host and
// the wbstudy process that waits for the program, and when it began. It
// goes when the run's exit status is recorded, so a marker whose process is
// gone is a run that was stopped before its end.

#include <filesystem>
#include <optional>
#include <string>

namespace wb::study {

inline constexpr const char* kRunningFile = "running";

struct RunningMarker {
  std::string host;
  long pid = 0;
  std::string start_ticks;  // the process's start time from /proc, against a reused pid
  std::string since;        // local time, for people
  std::string slurm_task;   // JOB_TASK when the run is a Slurm array task
};

// Marks the condition folder as run by this process, now.
void write_running_marker(const std::filesystem::path& folder);
void remove_running_marker(const std::filesystem::path& folder);
std::optional<RunningMarker> read_running_marker(const std::filesystem::path& folder);

enum class Liveness { alive, gone, elsewhere };  // elsewhere: another host, not checked
Liveness liveness(const RunningMarker& marker);

// "on vm (wbstudy pid 1234) since 2026-12-20 18:23:49, Slurm task 12_3".
std::string describe_marker(const RunningMarker& marker);

}  // namespace wb::study
