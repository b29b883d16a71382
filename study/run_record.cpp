/*
 * Records how a condition's program was run and what files it left, and reads those records back.
 * After a run, the command, program digest, machine, threads and times go into one text file of
 * 'key: value' lines, and the SHA-256 of each output file into another. The readers return nothing
 * when a record does not exist but throw when it is there and cannot be read. The digest helpers
 * below serve both files and texts, and a separate log collects the commands given, each with its
 * time and directory.
 */
#include "study/run_record.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>
#include <thread>

#include "study/build_info.h"
#include "study/quoting.h"
#include "study/study_error.h"
#include "study/study_folder.h"
#include "study/text.h"

namespace wb::study {

namespace {

// Files of a condition's folder that are records about the run, not its
// output.
constexpr std::array<std::string_view, 2> kRecordFiles{kChecksumsFile, kRunRecordFile};

// Lets the unique_ptr release the OpenSSL context on each way out, including a throw halfway
// through a file.
struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Digest = std::unique_ptr<EVP_MD_CTX, DigestFree>;

// Returns a context ready for updates. 'what' only names the subject in the error message, here
// and in hex_of.
Digest new_digest(const std::string& what) {
  Digest digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    throw StudyError("cannot compute the SHA-256 of " + what + ": OpenSSL refused");
  }
  return digest;
}

// Finishes the digest, so nothing more can be added to it afterwards. Each byte gives two digits,
// high half first: 0xAF becomes 'af', and the 32 bytes of a SHA-256 become 64 digits.
std::string hex_of(Digest& digest, const std::string& what) {
  unsigned char bytes[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(digest.get(), bytes, &length) != 1) {
    throw StudyError("cannot compute the SHA-256 of " + what + ": OpenSSL refused");
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 15];
  }
  return hex;
}

// Accepts lower-case digits only, the form hex_of writes.
bool is_sha256(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace

std::string file_sha256(const std::filesystem::path& path) {
  const std::string name = path.string();
  // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link, so the digest is
  // of the named file itself and not of a link's target.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw StudyError("cannot read " + name + ": " + std::strerror(errno));
  struct stat status {};
  // Asks the open descriptor, not the path, so the answer holds for the very file that is read
  // below.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    throw StudyError("cannot read " + name + ": not a regular file");
  }
  Digest digest = new_digest(name);
  // Reading in blocks of 64 KiB keeps the memory needed the same for a file of any size.
  std::array<char, 1 << 16> block;
  for (;;) {
    const ssize_t got = read(fd, block.data(), block.size());
    // A signal may interrupt the read before any byte arrives; that is no failure, and the read is
    // tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Kept aside because close may change errno before the message is made.
      const int error = errno;
      close(fd);
      throw StudyError("cannot read " + name + ": " + std::strerror(error));
    }
    if (got == 0) break;
    EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(got));
  }
  close(fd);
  return hex_of(digest, name);
}

std::string text_sha256(std::string_view bytes) {
  Digest digest = new_digest("a text");
  EVP_DigestUpdate(digest.get(), bytes.data(), bytes.size());
  return hex_of(digest, "a text");
}

// Looks at the folder's direct entries only. 'leave_out' holds bare file names, compared exactly,
// without a path.
std::vector<FileChecksum> folder_checksums(const std::filesystem::path& folder,
                                           const std::vector<std::string>& leave_out) {
  std::vector<FileChecksum> checksums;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) throw StudyError("cannot list " + folder.string() + ": " + error.message());
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (std::find(kRecordFiles.begin(), kRecordFiles.end(), name) != kRecordFiles.end() ||
        std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) {
      continue;
    }
    // is_regular_file follows links, so links need the second test; file_sha256 would refuse one
    // and fail the whole listing.
    if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
    checksums.push_back({name, file_sha256(entry.path())});
  }
  // A directory is listed in no particular order; sorting gives the same text for the same files
  // each time.
  std::sort(checksums.begin(), checksums.end(),
            [](const FileChecksum& a, const FileChecksum& b) { return a.name < b.name; });
  return checksums;
}

// One line per file: 64 digits, two spaces, the name. parse_checksums relies on exactly this
// layout.
std::string checksums_text(const std::vector<FileChecksum>& checksums) {
  std::string text;
  for (const FileChecksum& file : checksums) text += file.sha256 + "  " + file.name + "\n";
  return text;
}

// The reverse of checksums_text. 'source' only names the text in errors.
std::vector<FileChecksum> parse_checksums(std::string_view text, std::string_view source) {
  std::vector<FileChecksum> checksums;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // When the last line has no newline, end is text.size(), so this steps past the text and ends
    // the loop.
    at = end + 1;
    // Empty lines are counted before they are skipped, so an error names the line as an editor
    // shows it.
    ++number;
    if (line.empty()) continue;
    // 67 is 64 digits, two spaces and at least one character of a name. The name is all that
    // follows, so it may itself contain spaces.
    if (line.size() < 67 || !is_sha256(line.substr(0, 64)) || line.substr(64, 2) != "  ") {
      throw StudyError(std::string(source) + " line " + std::to_string(number) +
                       ": not a SHA-256 and a file name");
    }
    checksums.push_back({std::string(line.substr(66)), std::string(line.substr(0, 64))});
  }
  return checksums;
}

void record_condition_run(const std::filesystem::path& folder, const ProgramCommand& command,
                          std::chrono::system_clock::time_point started,
                          const std::vector<std::string>& leave_out) {
  // Taken first, so that the time spent on digests below does not count as the program's.
  const auto ended = std::chrono::system_clock::now();
  const std::chrono::duration<double> took = ended - started;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.2f", took.count());
  // Stays as it is when the command is empty or the program's file cannot be read; neither stops
  // the record from being written.
  std::string program_sha256 = "unreadable";
  try {
    if (!command.argv.empty()) program_sha256 = file_sha256(command.argv.front());
  } catch (const StudyError&) {
    // The record says so; the condition's own files are what matter.
  }
  std::string record =
      "# written by wbstudy when the condition's program ended; read by wbstudy report and "
      "verify\n";
  // Environment settings go before the program, as a shell expects them: A=1 and prog give 'A=1
  // prog', followed by the answers file as input.
  std::vector<std::string> words = command.environment;
  words.insert(words.end(), command.argv.begin(), command.argv.end());
  record += "command: " + command_text(words) + " < " + kAnswersFile + "\n";
  record += "program-sha256: " + program_sha256 + "\n";
  record += "wbstudy: " + one_line(wbstudy_build()) + "\n";
  record += "machine: " + one_line(machine_description()) + "\n";
  record += "threads: " + one_line(threads_description()) + "\n";
  record += "started: " + utc_text(started) + "\n";
  record += "seconds: " + std::string(seconds) + "\n";
  write_text_file(folder / kRunRecordFile, record);
  // Comes last: if an output file cannot be digested, this throws with the run record already
  // written. The checksums cover neither of the two record files.
  write_text_file(folder / kChecksumsFile, checksums_text(folder_checksums(folder, leave_out)));
}

std::optional<RunRecord> read_run_record(const std::filesystem::path& folder) {
  const auto path = folder / kRunRecordFile;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const auto text = read_text_file(path);
  if (!text) throw StudyError("cannot read " + path.string());
  RunRecord record;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // Splits at the first ': ' only, so a value may contain another: 'command: a: b' gives the key
    // 'command' and the value 'a: b'. Lines without one are passed over.
    const auto colon = line.find(": ");
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::string value = line.substr(colon + 2);
    // Unknown keys are ignored, a key that is absent leaves its field at its default, and of a
    // repeated key the last value stays.
    if (key == "command") record.command = value;
    if (key == "program-sha256") record.program_sha256 = value;
    if (key == "wbstudy") record.wbstudy = value;
    if (key == "machine") record.machine = value;
    if (key == "threads") record.threads = value;
    if (key == "started") record.started = value;
    if (key == "seconds") record.seconds = value;
  }
  return record;
}

std::optional<std::vector<FileChecksum>> read_checksums(const std::filesystem::path& folder) {
  const auto path = folder / kChecksumsFile;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const auto text = read_text_file(path);
  if (!text) throw StudyError("cannot read " + path.string());
  return parse_checksums(*text, path.string());
}

void log_command(const std::filesystem::path& dir, const std::vector<std::string>& argv) {
  std::error_code error;
  // With the error code passed, an unknown working directory does not throw; the path is then
  // empty and the command is still logged.
  const auto cwd = std::filesystem::current_path(error);
  const std::string line = "# " + utc_text(std::chrono::system_clock::now()) + "\ncd " +
                           quoted_word(cwd.string()) + " && " + command_text(argv) + "\n";
  const auto path = dir / kCommandsFile;
  // O_APPEND puts each entry after the earlier ones, and O_CREAT starts the log with the first
  // command.
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw StudyError("cannot write " + path.string() + ": " + std::strerror(errno));
  // write_all may throw, and the plain descriptor has no owner to close it, so it is closed here
  // before the error goes on.
  try {
    write_all(fd, line, path);
  } catch (...) {
    close(fd);
    throw;
  }
  close(fd);
}

std::string command_text(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& word : argv) text += (text.empty() ? "" : " ") + quoted_word(word);
  return text;
}

std::string machine_description() {
  utsname names{};
  if (uname(&names) != 0) return "unknown";
  return std::string(names.nodename) + " (" + names.sysname + " " + names.release + " " +
         names.machine + ")";
}

// A value set in the environment is recorded as it stands, without checking that it is a number.
std::string threads_description() {
  if (const char* chosen = std::getenv("WORKBENCH_THREADS")) {
    return "WORKBENCH_THREADS=" + std::string(chosen);
  }
  // hardware_concurrency may return 0 when the count is not known; that is recorded as 1.
  const unsigned machine = std::thread::hardware_concurrency();
  return "the machine's " + std::to_string(machine == 0 ? 1 : machine) +
         " (WORKBENCH_THREADS unset)";
}

// Gives UTC in whole seconds, whatever the machine's time zone. gmtime_r fills the caller's own
// struct, where gmtime would use one shared between threads.
std::string utc_text(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace wb::study
