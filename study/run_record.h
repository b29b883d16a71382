#pragma once

// What a study keeps about how its files were made, so that `wbstudy report`
// can show it and `wbstudy verify` can prove that a rerun makes every byte
// again:
//   DIR/commands.txt        the wbstudy commands that made and ran the study,
//                           each as a line to paste into a shell
//   DIR/c001/sha256sums.txt the SHA-256 of every file of the condition's
//                           folder once its program ended, as sha256sum(1)
//                           writes them (so `sha256sum -c` checks them too)
//   DIR/c001/run.txt        the program's command and SHA-256, this wbstudy's
//                           version and commit, the machine, the threads and
//                           when it ran
// The SHA-256 is OpenSSL's (libcrypto's EVP interface).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb::study {

inline constexpr const char* kCommandsFile = "commands.txt";
inline constexpr const char* kChecksumsFile = "sha256sums.txt";
inline constexpr const char* kRunRecordFile = "run.txt";

// The SHA-256 of a file's bytes as 64 lowercase hex digits. The file is not
// followed through a link. Throws StudyError naming the file.
std::string file_sha256(const std::filesystem::path& path);
// The SHA-256 of bytes in memory.
std::string text_sha256(std::string_view bytes);

struct FileChecksum {
  std::string name;  // in the condition's folder
  std::string sha256;
  bool operator==(const FileChecksum&) const = default;
};

// Every regular file of the folder by name, but the two records and the
// files named in `leave_out` (links and folders are not files a program of
// the study writes there). Throws StudyError.
std::vector<FileChecksum> folder_checksums(const std::filesystem::path& folder,
                                           const std::vector<std::string>& leave_out = {});

// sha256sum(1)'s lines, "HASH  NAME", and back. parse_checksums throws
// StudyError naming `source` and the line.
std::string checksums_text(const std::vector<FileChecksum>& checksums);
std::vector<FileChecksum> parse_checksums(std::string_view text, std::string_view source);

struct RunRecord {
  std::string command;         // its environment, the program, its arguments, "< answers.txt"
  std::string program_sha256;  // of the program file that ran
  std::string wbstudy;         // "1.0.0, commit ..."
  std::string machine;         // host name and system
  std::string threads;         // WORKBENCH_THREADS as set, or the machine's
  std::string started;         // UTC, ISO 8601
  std::string seconds;         // how long the program ran
};

// The hook of a condition's run, called once its program has ended:
// writes run.txt and then sha256sums.txt of the folder, but for the files of
// `leave_out` that the machinery running it keeps there. Throws StudyError.
struct ProgramCommand {
  std::vector<std::string> environment;  // NAME=VALUE, beside wbstudy's own
  std::vector<std::string> argv;         // the program's path, then its arguments
};
void record_condition_run(const std::filesystem::path& folder, const ProgramCommand& command,
                          std::chrono::system_clock::time_point started,
                          const std::vector<std::string>& leave_out = {});

// A condition's records; nullopt when there is none (it has not run since
// wbstudy began recording). Throws StudyError for a record it cannot read.
std::optional<RunRecord> read_run_record(const std::filesystem::path& folder);
std::optional<std::vector<FileChecksum>> read_checksums(const std::filesystem::path& folder);

// Appends the command (argv as given, run in the working directory) to
// DIR/commands.txt, after a line with the time. Throws StudyError.
void log_command(const std::filesystem::path& dir, const std::vector<std::string>& argv);

// The text of a command line as a shell reads it: words quoted only where
// they must be.
std::string command_text(const std::vector<std::string>& argv);

// This machine: "host (Linux 6.1.0 x86_64)".
std::string machine_description();
// The threads a pass would compute on: "WORKBENCH_THREADS=4", or
// "the machine's 15 (WORKBENCH_THREADS unset)".
std::string threads_description();
// A time as "2025-01-31T12:00:00Z".
std::string utc_text(std::chrono::system_clock::time_point when);

}  // namespace wb::study
