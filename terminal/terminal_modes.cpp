/*
 * Switches standard input's mode and keeps two modes for the signal handlers: the one at start and
 * the one of the moment. keep_original_mode has to succeed first; until then the restore functions
 * do nothing.
 */
#include "terminal/terminal_modes.h"

#include <unistd.h>

#include "signals/signal_state.h"
#include "terminal/line_editor.h"

namespace wb {

namespace {

TerminalState& state() { return g_signal_state.terminal; }

}  // namespace

bool keep_original_mode() {
  if (::tcgetattr(STDIN_FILENO, &state().original_mode) != 0) return false;
  // Stored after the mode, so a handler that sees the flag finds the mode complete.
  state().input_is_terminal.store(true, std::memory_order_release);
  set_current_mode(state().original_mode);
  return true;
}

const struct termios& original_mode() { return state().original_mode; }

void set_current_mode(const struct termios& mode) {
  // Fills the slot not in use, then switches the index to it, so a handler in between still reads
  // the previous mode whole.
  const int next = state().current_slot.load(std::memory_order_relaxed) == 0 ? 1 : 0;
  state().current_modes[static_cast<std::size_t>(next)] = mode;
  state().current_slot.store(next, std::memory_order_release);
}

void set_terminal_mode(const struct termios& mode) {
  // Kept before it is set: a handler between the two steps already finds the new mode.
  set_current_mode(mode);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void restore_original_mode() {
  if (state().input_is_terminal.load(std::memory_order_acquire))
    ::tcsetattr(STDIN_FILENO, TCSANOW, &state().original_mode);
}

void restore_current_mode() {
  if (!state().input_is_terminal.load(std::memory_order_acquire)) return;
  const int slot = state().current_slot.load(std::memory_order_acquire);
  if (slot >= 0)
    ::tcsetattr(STDIN_FILENO, TCSANOW, &state().current_modes[static_cast<std::size_t>(slot)]);
}

void remember_terminal_mode() {
  struct termios mode {};
  if (state().input_is_terminal.load(std::memory_order_relaxed) &&
      ::tcgetattr(STDIN_FILENO, &mode) == 0)
    set_current_mode(mode);
}

}  // namespace wb
