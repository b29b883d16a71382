#pragma once

// Everything the signal handlers read, and the contract that makes it safe.
//
// The handlers (terminal/terminal_signals.cpp) must do more than set a flag:
// a signal that ends the run (SIGINT, SIGTERM, SIGQUIT, SIGHUP) writes out
// the whole lines the file channels hold and the screen text not yet
// written, ends the screen's line, gives the terminal back its scrolling and
// its mode, and exits; a stop (SIGTSTP) gives the shell the screen and the
// mode it had; SIGCONT puts back the mode of the question being asked. The
// return from a stop and a change of size (SIGWINCH) are only recorded: the
// main thread sets the region again at its next output, where its bytes
// cannot land inside another sequence.
//
// Who writes: the main thread, the one that runs the dialogue. The run's
// pool of threads (machine/worker_pool.h: samplings, the results file's
// text) block every signal and touch nothing here, so a handler always runs
// on the main thread: it can interrupt a writer, never race one. The
// fields the handlers write (ScreenChanges) go the other way and are read
// by the main thread.
//
// How: every field a handler reads or writes is a lock-free std::atomic
// (asserted below), so an interrupted store is never seen in part. What
// lies behind a pointer (the screen text, a channel's held lines) or in a
// struct too large for an atomic (the terminal's modes) is written first and
// then published by a release store that the handler loads with acquire. A
// writer that has to move or rewrite published bytes withdraws them first
// (ScreenText::withdrawn; a held slot's change with EndingSignalsBlocked;
// the other one of the two mode slots), so a handler sees the old whole or
// the new whole, never a part, and never storage already given back.
//
// Why the handler cannot hang: the held lines go to regular files, and the
// screen, which may be a pipe whose reader has stopped or a terminal held by
// Ctrl-S, is written without blocking and given up on after a bounded wait
// (write_to_screen_within).

#include <signal.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wb {

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

// The screen text not yet written (terminal/screen_output.cpp). Bytes
// data[0..size) are published; the writer appends beyond size and then
// stores the new size, and sets `withdrawn` before it moves the bytes or
// hands them to the system itself (a handler cannot know how much of an
// interrupted write went out, and would write it twice).
struct ScreenText {
  std::atomic<const char*> data{nullptr};
  std::atomic<std::size_t> size{0};
  std::atomic<bool> withdrawn{false};
};

// The whole lines a file channel holds for a block (channels/held_lines.h):
// bytes written..complete of data are complete lines not yet handed to the
// system. `complete` grows after the bytes are in place; the buffer moves
// and is handed over only with the ending signals blocked.
struct HeldLinesSlot {
  std::atomic<int> fd{-1};  // -1: not in use
  std::atomic<const char*> data{nullptr};
  std::atomic<std::size_t> written{0};
  std::atomic<std::size_t> complete{0};
};
inline constexpr std::size_t kHeldLinesSlots = 4;

// The terminal (terminal/terminal_modes.cpp, terminal/stdio_terminal.cpp).
struct TerminalState {
  std::atomic<bool> input_is_terminal{false};
  std::atomic<bool> output_is_terminal{false};
  // R while rows 1..R-1 scroll and row R is the status row; 0 without.
  std::atomic<int> region_rows{0};
  // The screen's current line is empty (a line end is not owed on the way
  // out).
  std::atomic<bool> at_line_start{true};
  // The mode at start, put back on every way out: written once, before the
  // handlers are installed, and only read after.
  struct termios original_mode {};
  // The mode of the question being asked, put back after a stop: the writer
  // fills the slot not in use, then publishes its index.
  std::array<struct termios, 2> current_modes{};
  std::atomic<int> current_slot{-1};  // -1: none yet
};

// What the handlers of SIGCONT and SIGWINCH tell the main thread.
struct ScreenChanges {
  // A stop has ended or the size has changed: the region is to be set again.
  std::atomic<bool> retake{false};
  // Returns from a stop, for a line editor that redraws its line after one.
  std::atomic<std::uint64_t> continues{0};
};

struct SignalState {
  ScreenText screen;
  std::array<HeldLinesSlot, kHeldLinesSlots> held_lines;
  TerminalState terminal;
  ScreenChanges changes;
};

inline SignalState g_signal_state;

// SIGINT, SIGTERM, SIGHUP and SIGQUIT blocked in this thread while it
// lives: a writer's change that a handler must not see halfway.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked();
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The handlers' writes; each is async-signal-safe.

// A point in time after which a handler gives up on the screen.
class ScreenDeadline {
 public:
  explicit ScreenDeadline(int milliseconds);
  // Milliseconds left, 0 once it has passed.
  int left() const;

 private:
  std::int64_t end_ns_;
};

// Writes to standard output without blocking, waiting for it to take more
// until the deadline; returns false when it gave up or the write failed.
// Standard output's file flags are as before when it returns.
bool write_to_screen_within(const char* data, std::size_t size, const ScreenDeadline& deadline);

// The published screen text (unless withdrawn), within the deadline.
void write_published_screen_text(const ScreenDeadline& deadline);

// The whole lines still held by every slot in use.
void write_held_lines() noexcept;

}  // namespace wb
