#pragma once

// Whole lines a file channel holds to hand them to the system in one block
// (the results file), published where a signal that ends the run finds
// them, so that it writes them out before the exit and no completed line is
// lost. The handler writes bytes written..complete of each slot in use.
//
// A slot's fields change only between whole lines or with the ending
// signals blocked (EndingSignalsBlocked), so the handler never sees a line
// in part or a block being written.

#include <signal.h>

#include <csignal>
#include <cstddef>

namespace wb {

struct HeldLinesSlot {
  volatile int fd = -1;  // -1: not in use
  const char* volatile data = nullptr;
  volatile std::size_t written = 0;   // handed over already
  volatile std::size_t complete = 0;  // the end of the last whole line
};

// A free slot, or nullptr when every slot is in use (the channel then hands
// over its lines one by one).
HeldLinesSlot* claim_held_lines_slot();
void release_held_lines_slot(HeldLinesSlot* slot);

// For the handler of a signal that ends the run: writes the whole lines
// still held by every slot. Async-signal-safe.
void write_held_lines() noexcept;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT blocked in this thread while it
// lives.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace wb
