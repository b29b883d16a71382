#pragma once

// The modes of standard input when it is a terminal: the one at start and
// the one of the moment, kept in the signal state where the handlers find
// them.

#include <termios.h>

namespace wb {

// Keeps standard input's mode as the one to put back on the way out; false
// when standard input is not a terminal.
bool keep_original_mode();
// The mode kept at start.
const struct termios& original_mode();

// Sets standard input's mode, and keeps it as the one to put back after a
// stop.
void set_terminal_mode(const struct termios& mode);
// Keeps the mode as the one to put back after a stop, without setting it.
void set_current_mode(const struct termios& mode);

// Async-signal-safe; each does nothing when standard input is not a
// terminal.
void restore_original_mode();
void restore_current_mode();

}  // namespace wb
