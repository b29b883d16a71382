/*
 * Writes text published in g_signal_state straight to file descriptors with write(), and holds
 * back the ending signals for a scope. Screen text goes out under a ScreenDeadline, so a terminal
 * that takes no more output can't hold the caller for good; held lines go to their own descriptors
 * with no deadline. Both writers take their pointers and sizes from atomics with acquire loads and
 * allocate nothing.
 */
#include "signals/signal_state.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace wb {

namespace {

std::int64_t monotonic_ns() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Standard output without blocking while it lives, its flags put back
// after: the file description may be shared (with the shell, at a
// terminal), and no one else should find it changed.
class NonBlockingOutput {
 public:
  NonBlockingOutput() : flags_(::fcntl(STDOUT_FILENO, F_GETFL)) {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0)
      ::fcntl(STDOUT_FILENO, F_SETFL, flags_ | O_NONBLOCK);
  }
  ~NonBlockingOutput() {
    if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0) ::fcntl(STDOUT_FILENO, F_SETFL, flags_);
  }
  NonBlockingOutput(const NonBlockingOutput&) = delete;
  NonBlockingOutput& operator=(const NonBlockingOutput&) = delete;

 private:
  // The flags as found, or -1 when fcntl failed; then neither constructor nor destructor changes
  // anything.
  int flags_;
};

}  // namespace

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

// Puts back the saved mask rather than unblocking the four signals, so one already blocked before
// stays blocked and scopes can nest.
EndingSignalsBlocked::~EndingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

ScreenDeadline::ScreenDeadline(int milliseconds)
    : end_ns_(monotonic_ns() + static_cast<std::int64_t>(milliseconds) * 1000000) {}

int ScreenDeadline::left() const {
  const std::int64_t left_ns = end_ns_ - monotonic_ns();
  // Rounded up to whole milliseconds: 1500001 ns left gives 2, and 1 ns gives 1. So 0 means the
  // deadline has passed, and poll is not called with a wait of 0 while time remains.
  return left_ns > 0 ? static_cast<int>((left_ns + 999999) / 1000000) : 0;
}

bool write_to_screen_within(const char* data, std::size_t size, const ScreenDeadline& deadline) {
  NonBlockingOutput non_blocking;
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The deadline is consulted only here, when the output is full. Each turn asks for the time
    // left again, so interrupted polls don't extend the total wait. On false, part of the text may
    // already be written.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int wait = deadline.left();
      if (wait == 0) return false;
      struct pollfd output {
        STDOUT_FILENO, POLLOUT, 0
      };
      const int ready = ::poll(&output, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (output.revents & POLLOUT) == 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

void write_published_screen_text(const ScreenDeadline& deadline) {
  const ScreenText& screen = g_signal_state.screen;
  if (screen.withdrawn.load(std::memory_order_acquire)) return;
  const char* data = screen.data.load(std::memory_order_acquire);
  const std::size_t size = screen.size.load(std::memory_order_acquire);
  if (data != nullptr && size > 0) write_to_screen_within(data, size, deadline);
}

void write_held_lines() noexcept {
  for (const HeldLinesSlot& slot : g_signal_state.held_lines) {
    const int fd = slot.fd.load(std::memory_order_acquire);
    if (fd < 0) continue;
    const std::size_t complete = slot.complete.load(std::memory_order_acquire);
    const char* data = slot.data.load(std::memory_order_acquire);
    std::size_t done = slot.written.load(std::memory_order_acquire);
    while (done < complete) {
      const ssize_t n = ::write(fd, data + done, complete - done);
      if (n < 0 && errno == EINTR) continue;
      // An error gives up this slot's remaining lines only; the next slot is still tried.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace wb
