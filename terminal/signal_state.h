#pragma once

// What the stdio terminal's signal handlers (terminal_signals.cpp) read:
// written by the terminal's parts on the main thread, read by a handler
// that may interrupt any of them. Each flag is a sig_atomic_t; the modes
// and the screen text are handed over as the comments say.

#include <termios.h>

#include <csignal>
#include <cstddef>

namespace wb {

inline volatile std::sig_atomic_t g_stdin_terminal = 0;
inline volatile std::sig_atomic_t g_stdout_terminal = 0;
inline volatile std::sig_atomic_t g_region_active = 0;
inline volatile std::sig_atomic_t g_at_line_start = 1;

// The mode the terminal had at start, put back on every way out; written
// once, before the handlers are installed.
inline struct termios g_original_mode;
// The mode of the moment (a question's), put back after a stop; two slots
// so a handler never reads one being written.
inline struct termios g_current_modes[2];
inline volatile std::sig_atomic_t g_current_slot = 0;
inline volatile std::sig_atomic_t g_have_current_mode = 0;
inline volatile std::sig_atomic_t g_continues = 0;

// The screen text not yet written, for a signal that ends the run: shown
// unless the signal arrived while the buffer was being changed.
inline const char* volatile g_screen_pending = nullptr;
inline volatile std::size_t g_screen_pending_size = 0;
inline volatile std::sig_atomic_t g_screen_busy = 0;

}  // namespace wb
