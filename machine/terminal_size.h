#pragma once

// The size of the terminal a text drawing goes to, from its window or,
// where the window says nothing usable, from COLUMNS and LINES.

#include <optional>

namespace wb {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// The window's size of the terminal on `fd`; nullopt when fd is no terminal.
std::optional<TerminalSize> window_size(int fd);

// The window's size when it is at least `least` both ways; else each figure
// from its variable's text (`columns`, `lines`: COLUMNS and LINES, or null)
// when that is a whole number at least least's, else fallback's.
TerminalSize drawing_size(std::optional<TerminalSize> window, const char* columns,
                          const char* lines, TerminalSize least = {40, 10},
                          TerminalSize fallback = {80, 24});

// drawing_size of standard output's window and the environment.
TerminalSize standard_output_drawing_size();

}  // namespace wb
