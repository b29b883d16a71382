#include "channels/held_lines.h"

#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace wb {

namespace {

// One channel writes in blocks today (the results file); the others are
// room to spare.
std::array<HeldLinesSlot, 4> g_slots;

}  // namespace

HeldLinesSlot* claim_held_lines_slot() {
  for (HeldLinesSlot& slot : g_slots)
    if (slot.fd < 0) return &slot;
  return nullptr;
}

void release_held_lines_slot(HeldLinesSlot* slot) {
  if (slot != nullptr) slot->fd = -1;
}

void write_held_lines() noexcept {
  for (HeldLinesSlot& slot : g_slots) {
    const int fd = slot.fd;
    if (fd < 0) continue;
    const char* data = slot.data;
    std::size_t done = slot.written;
    const std::size_t complete = slot.complete;
    while (done < complete) {
      const ssize_t n = ::write(fd, data + done, complete - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &ending, &previous_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace wb
