/*
 * Starts a program with fork and exec, waits for it to end, and gives either the errno that kept
 * it from starting or its exit status. The argument and environment arrays are built before the
 * fork, because the child may make only async-signal-safe calls. A close-on-exec pipe tells the
 * two outcomes apart: a failing child writes its errno there, while a successful exec closes it
 * empty. The parent hands over input text first, then reads that pipe, then reaps the child.
 */
#include "study/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

extern char** environ;

namespace wb::study {

namespace {

// In the child, before exec: only async-signal-safe calls; a failure sends
// its errno up the report pipe and ends the child.
[[noreturn]] void fail_in_child(int report) {
  const int error = errno;
  [[maybe_unused]] const auto written = write(report, &error, sizeof error);
  // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers, which here are copies
  // of the parent's.
  _exit(127);
}

void redirect(const char* path, int flags, int target, int report) {
  const int fd = open(path, flags, 0644);
  if (fd < 0 || dup2(fd, target) < 0) fail_in_child(report);
  close(fd);
}

// wbstudy's environment with the request's entries added, each replacing
// one of the same name.
std::vector<std::string> environment_of(const ProcessRequest& request) {
  std::vector<std::string> entries;
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view own = *entry;
    bool replaced = false;
    for (const std::string& added : request.environment) {
      replaced = replaced || name_of(added) == name_of(own);
    }
    if (!replaced) entries.emplace_back(own);
  }
  entries.insert(entries.end(), request.environment.begin(), request.environment.end());
  return entries;
}

}  // namespace

ProcessOutcome run_process(const ProcessRequest& request) {
  ProcessOutcome outcome;
  // Everything the child needs is prepared before the fork.
  std::vector<char*> argv;
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const std::vector<std::string> environment = environment_of(request);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string cwd = request.cwd ? request.cwd->string() : "";
  const std::string in = request.stdin_file ? request.stdin_file->string() : "";
  const std::string out = request.stdout_file ? request.stdout_file->string() : "";
  const std::string err = request.stderr_file ? request.stderr_file->string() : "";

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {errno, 0};
  int input[2] = {-1, -1};
  if (request.stdin_text && pipe2(input, O_CLOEXEC) != 0) {
    outcome.start_error = errno;
    close(report[0]);
    close(report[1]);
    return outcome;
  }
  const pid_t child = fork();
  if (child < 0) {
    outcome.start_error = errno;
  } else if (child == 0) {
    // An ignored signal stays ignored across exec, so the program would otherwise inherit
    // wbstudy's setting.
    signal(SIGPIPE, SIG_DFL);
    // Changing folder first makes relative redirection paths resolve against the new folder.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) fail_in_child(report[1]);
    if (!in.empty()) redirect(in.c_str(), O_RDONLY, 0, report[1]);
    // dup2 clears close-on-exec on the copy, so descriptor 0 survives exec; given both a file and
    // text, the text wins.
    if (input[0] >= 0 && dup2(input[0], 0) < 0) fail_in_child(report[1]);
    if (!out.empty()) redirect(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1, report[1]);
    if (!err.empty()) redirect(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 2, report[1]);
    if (request.search_path) {
      execvpe(argv[0], argv.data(), envp.data());
    } else {
      execve(argv[0], argv.data(), envp.data());
    }
    fail_in_child(report[1]);
  }
  // The read below meets end of file only when no write end is left, so the parent must drop its
  // own.
  close(report[1]);
  if (input[0] >= 0) close(input[0]);
  if (child > 0 && input[1] >= 0) {
    // A program that stops reading early ends the hand-over (SIGPIPE is
    // ignored in wbstudy; the write fails with EPIPE).
    const std::string& text = *request.stdin_text;
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = write(input[1], text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  // This gives the program its end of input; an empty text gets here without any write.
  if (input[1] >= 0) close(input[1]);
  if (child < 0) {
    close(report[0]);
    return outcome;
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A full int means the child failed before or in exec. After a successful exec the read gives 0
  // bytes and the wait status counts: a program ended by signal 9 yields 128 + 9 = 137.
  if (got == static_cast<ssize_t>(sizeof error)) {
    outcome.start_error = error;
    return outcome;
  }
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

}  // namespace wb::study
