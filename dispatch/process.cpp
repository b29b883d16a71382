/*
 * Starts child programs, serves their pipes and reduces the way they ended to one number.
 * run_process spawns the child, exchanges text until every pipe is closed, and only then waits for
 * it. start_process takes the same path without pipes and returns at once, which leaves the
 * waiting to its caller. In both, a failed start is reported as an error number, apart from any
 * exit status.
 */
#include "dispatch/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

namespace wb::study {

namespace {

// pid stays -1 when the start failed, and start_error then says why. Whoever receives this must
// close the pipe ends that are open.
struct Spawned {
  pid_t pid = -1;
  int start_error = 0;
  int input = -1;  // our ends of the pipes, -1 when there is none
  int output = -1;
  int errors = -1;
};

// wbstudy's environment with the request's entries added, an entry of the
// same name replaced.
std::vector<std::string> environment_for(const ProcessRequest& request) {
  std::vector<std::string> entries;
  const auto named = [](const std::string& entry, const char* other) {
    const auto equals = entry.find('=');
    // The comparison includes the '=', so "KEY=1" replaces "KEY=2" but leaves "KEYS=2". An entry
    // without '=' replaces nothing.
    return equals != std::string::npos && std::strncmp(entry.c_str(), other, equals + 1) == 0;
  };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& entry : request.environment) replaced = replaced || named(entry, *e);
    if (!replaced) entries.emplace_back(*e);
  }
  entries.insert(entries.end(), request.environment.begin(), request.environment.end());
  return entries;
}

// Setting -1 makes a second call harmless and lets pairs that were never opened pass through.
void close_pair(int (&fds)[2]) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// posix_spawn rather than fork: the child shares wbstudy's memory until it
// execs (no page tables copied), and a failure to change folder, open a
// file or exec comes back as the error, so starting a program costs little
// when a pool starts many.
Spawned spawn(const ProcessRequest& request) {
  Spawned spawned;
  std::vector<char*> argv;
  // These pointers borrow the request's strings, as envp borrows those of environment, so both
  // must stay unchanged until the spawn returns.
  for (const std::string& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = environment_for(request);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  // Close-on-exec keeps our ends out of the children: a stray copy of a write end would keep its
  // reader from seeing end of file. The copies made by dup2 below do not carry the flag.
  if ((request.stdin_text && pipe2(input, O_CLOEXEC) != 0) ||
      (request.capture_output &&
       (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0))) {
    spawned.start_error = errno;
    for (auto* fds : {&input, &output, &errors}) close_pair(*fds);
    return spawned;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order they are added, so relative file names below are resolved in the new
  // folder.
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&actions, request.cwd->c_str());
  if (request.stdin_file) {
    posix_spawn_file_actions_addopen(&actions, 0, request.stdin_file->c_str(), O_RDONLY, 0);
  }
  // Added after the file, so the pipe wins when both are requested.
  if (input[0] >= 0) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  if (request.stdout_file) {
    posix_spawn_file_actions_addopen(&actions, 1, request.stdout_file->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (output[1] >= 0) posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  if (request.stderr_file) {
    posix_spawn_file_actions_addopen(&actions, 2, request.stderr_file->c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (errors[1] >= 0) posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  // SIGPIPE is ignored in wbstudy; the programs get it back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t none;
  sigemptyset(&none);
  // A blocked signal stays blocked across an exec, so the child is given an empty mask.
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = -1;
  // Both calls return the error number directly and do not report it through errno.
  const int error =
      request.search_path
          ? posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), envp.data())
          : posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    spawned.start_error = error;
    for (auto* fds : {&input, &output, &errors}) close_pair(*fds);
    return spawned;
  }
  spawned.pid = child;
  spawned.input = input[1];
  spawned.output = output[0];
  spawned.errors = errors[0];
  // Marks the ends handed over, so that close_pair spares them. The child's ends must close here,
  // or our own copy of a write end would keep the reads in exchange from ever ending.
  input[1] = output[0] = errors[0] = -1;
  for (auto* fds : {&input, &output, &errors}) close_pair(*fds);
  return spawned;
}

// Hands the text to the child and gathers what it writes, all at once, so
// neither side waits on a full pipe. A program that stops reading early
// ends the hand-over (SIGPIPE is ignored in wbstudy; the write fails).
void exchange(Spawned& spawned, const std::string& text, ProcessOutcome& outcome) {
  // POLLOUT promises some room, not enough for the whole text. A blocking write could stall here
  // while the child waits for its output to be read.
  if (spawned.input >= 0) fcntl(spawned.input, F_SETFL, O_NONBLOCK);
  std::size_t done = 0;
  // With nothing to write, closing at once gives the child its end of file.
  if (spawned.input >= 0 && text.empty()) {
    close(spawned.input);
    spawned.input = -1;
  }
  while (spawned.input >= 0 || spawned.output >= 0 || spawned.errors >= 0) {
    // poll skips negative descriptors and reports no events for them, so a closed end can keep its
    // slot.
    pollfd fds[3] = {
        {spawned.input, POLLOUT, 0}, {spawned.output, POLLIN, 0}, {spawned.errors, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // An error event counts too: once the reader has gone, the write fails and the end is closed.
    if (fds[0].revents != 0) {
      const ssize_t n = write(spawned.input, text.data() + done, text.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || done == text.size()) {
        close(spawned.input);
        spawned.input = -1;
      }
    }
    for (int k = 1; k < 3; ++k) {
      // A hang-up also leads to a read, which empties what is left in the pipe and then returns 0,
      // closing the end.
      if (fds[k].revents == 0) continue;
      int& fd = k == 1 ? spawned.output : spawned.errors;
      std::string& into = k == 1 ? outcome.output : outcome.errors;
      char buffer[4096];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
  }
}

}  // namespace

int exit_status_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // Follows the shell's custom: SIGSEGV, number 11, gives 139.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return wait_status;
}

ProcessOutcome run_process(const ProcessRequest& request) {
  ProcessOutcome outcome;
  Spawned spawned = spawn(request);
  if (spawned.pid < 0) {
    outcome.start_error = spawned.start_error;
    return outcome;
  }
  // Comes before the wait, because a child blocked on a full pipe would never end. Without pipes
  // it returns at once.
  exchange(spawned, request.stdin_text.value_or(""), outcome);
  int status = 0;
  while (waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = exit_status_of(status);
  return outcome;
}

pid_t start_process(const ProcessRequest& request, int& start_error) {
  // After the return nobody would serve the pipes, so the copy drops them and the caller's request
  // stays as it was.
  ProcessRequest files_only = request;
  files_only.stdin_text.reset();
  files_only.capture_output = false;
  const Spawned spawned = spawn(files_only);
  start_error = spawned.start_error;
  // This is -1 when the start failed.
  return spawned.pid;
}

}  // namespace wb::study
