#include "terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "channels/held_lines.h"
#include "terminal/line_editor.h"
#include "terminal/screen_output.h"
#include "terminal/signal_state.h"
#include "terminal/terminal_modes.h"

namespace wb {

namespace {

bool in_foreground() {
  int fd = g_stdin_terminal ? STDIN_FILENO : STDOUT_FILENO;
  return ::tcgetpgrp(fd) == ::getpgrp();
}

extern "C" void end_on_signal(int signal_number) {
  // The whole lines a file still holds, before anything else.
  write_held_lines();
  // After a hang-up the terminal is gone: nothing more is written to it.
  bool terminal_gone = signal_number == SIGHUP;
  bool screen_takes_text = !(terminal_gone && g_stdout_terminal);
  if (screen_takes_text && !g_screen_busy && g_screen_pending != nullptr)
    write_to_screen(g_screen_pending, g_screen_pending_size);
  if (!terminal_gone && g_stdout_terminal) {
    if (!g_at_line_start) write_literal("\r\n");
    if (g_region_active) write_literal(kLeaveRegion);
  }
  restore_original_mode();
  // Every other completed line of every file has already been handed to
  // the system, so nothing is lost by leaving at once.
  ::_exit(128 + signal_number);
}

// Ctrl-Z: the shell gets its screen and mode back while the program stops.
extern "C" void stop_on_signal(int) {
  int saved_errno = errno;
  if (g_stdout_terminal && g_region_active) write_literal(kLeaveRegion);
  restore_original_mode();
  struct sigaction stop {}, ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  ::kill(::getpid(), SIGTSTP);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // stops here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &unblock, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

// `fg`: the region and the mode of the question being asked come back.
extern "C" void continue_on_signal(int) {
  int saved_errno = errno;
  g_continues = g_continues + 1;
  if (in_foreground()) {
    if (g_stdout_terminal && g_region_active) write_literal(kSetRegion);
    restore_current_mode();
  }
  errno = saved_errno;
}

void install(int signal_number, void (*handler)(int), bool unless_ignored) {
  struct sigaction action {}, old {};
  if (unless_ignored && ::sigaction(signal_number, nullptr, &old) == 0 &&
      old.sa_handler == SIG_IGN)
    return;  // e.g. SIGHUP under nohup
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_terminal_signals(bool stops) {
  install(SIGINT, end_on_signal, false);
  install(SIGTERM, end_on_signal, false);
  install(SIGQUIT, end_on_signal, false);
  install(SIGHUP, end_on_signal, true);
  if (stops) {
    install(SIGTSTP, stop_on_signal, true);
    install(SIGCONT, continue_on_signal, false);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // Beyond the file size limit a write fails with EFBIG and is reported
  // like any write failure, instead of the signal killing the run.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::uint64_t continue_count() { return static_cast<std::uint64_t>(g_continues); }

}  // namespace wb
