// The stdio terminal's signal handlers. What they read, who writes it and
// why that is safe is said once, in signals/signal_state.h.

#include "terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "signals/signal_state.h"
#include "terminal/line_editor.h"
#include "terminal/screen_output.h"
#include "terminal/terminal_modes.h"

namespace wb {

namespace {

// How long a signal that ends the run or stops it waits for the screen to
// take its text: a pipe whose reader has stopped, or a terminal held by
// Ctrl-S, must not keep the run from ending.
constexpr int kScreenWaitMs = 300;

const TerminalState& terminal() { return g_signal_state.terminal; }

bool in_foreground() {
  int fd =
      terminal().input_is_terminal.load(std::memory_order_acquire) ? STDIN_FILENO : STDOUT_FILENO;
  return ::tcgetpgrp(fd) == ::getpgrp();
}

// Erases the status row and lets the whole screen scroll again.
void leave_region(const ScreenDeadline& deadline) {
  const int rows = terminal().region_rows.load(std::memory_order_acquire);
  if (rows == 0) return;
  char text[kLeaveRegionSize];
  write_to_screen_within(text, leave_region_text(rows, text), deadline);
}

extern "C" void end_on_signal(int signal_number) {
  // The whole lines a file still holds, before anything else.
  write_held_lines();
  // After a hang-up the terminal is gone: nothing more is written to it.
  const bool terminal_gone = signal_number == SIGHUP;
  const bool output_is_terminal = terminal().output_is_terminal.load(std::memory_order_acquire);
  const ScreenDeadline deadline(kScreenWaitMs);
  if (!(terminal_gone && output_is_terminal)) write_published_screen_text(deadline);
  if (!terminal_gone && output_is_terminal) {
    if (!terminal().at_line_start.load(std::memory_order_acquire))
      write_to_screen_within("\r\n", 2, deadline);
    leave_region(deadline);
  }
  restore_original_mode();
  // Every other completed line of every file has already been handed to
  // the system, so nothing is lost by leaving at once.
  ::_exit(128 + signal_number);
}

// Ctrl-Z: the shell gets its screen and mode back while the program stops.
extern "C" void stop_on_signal(int) {
  int saved_errno = errno;
  if (terminal().output_is_terminal.load(std::memory_order_acquire))
    leave_region(ScreenDeadline(kScreenWaitMs));
  restore_original_mode();
  struct sigaction stop {
  }, ours{};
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

// `fg`: the mode of the question being asked comes back at once; the region
// is set again by the main thread at its next output.
extern "C" void continue_on_signal(int) {
  int saved_errno = errno;
  g_signal_state.changes.continues.fetch_add(1, std::memory_order_release);
  if (in_foreground()) restore_current_mode();
  g_signal_state.changes.retake.store(true, std::memory_order_release);
  errno = saved_errno;
}

// A change of size: the region and the status row follow the last row.
extern "C" void resize_on_signal(int) {
  g_signal_state.changes.retake.store(true, std::memory_order_release);
}

void install(int signal_number, void (*handler)(int), bool unless_ignored, int flags = 0) {
  struct sigaction action {
  }, old{};
  if (unless_ignored && ::sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
    return;  // e.g. SIGHUP under nohup
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_terminal_signals(bool stops, bool resizes) {
  install(SIGINT, end_on_signal, false);
  install(SIGTERM, end_on_signal, false);
  install(SIGQUIT, end_on_signal, false);
  install(SIGHUP, end_on_signal, true);
  if (stops) {
    install(SIGTSTP, stop_on_signal, true);
    install(SIGCONT, continue_on_signal, false);
  }
  // A window dragged to a new size sends many: no read or write of the run
  // is to be cut short by them.
  if (resizes) install(SIGWINCH, resize_on_signal, false, SA_RESTART);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // Beyond the file size limit a write fails with EFBIG and is reported
  // like any write failure, instead of the signal killing the run.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

std::uint64_t continue_count() {
  return g_signal_state.changes.continues.load(std::memory_order_acquire);
}

}  // namespace wb
