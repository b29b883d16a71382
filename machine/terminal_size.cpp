/*
 * Asks the kernel for standard output's size first; the environment's text is parsed only when
 * that answer is missing or too small.
 */
#include "machine/terminal_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace wb {

namespace {

// The variable's figure when it is a whole number of at least `least`.
int figure_or(const char* text, int least, int fallback) {
  if (text == nullptr) return fallback;
  const char* end = text + std::strlen(text);
  int value = 0;
  const auto [stop, error] = std::from_chars(text, end, value);
  // Text left after the number, as in "120x", gives the fallback, as do a leading blank and
  // overflow.
  if (error != std::errc{} || stop != end || value < least) return fallback;
  return value;
}

}  // namespace

std::optional<TerminalSize> window_size(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

TerminalSize drawing_size(std::optional<TerminalSize> window, const char* columns,
                          const char* lines, TerminalSize least, TerminalSize fallback) {
  // With the default limits a window 30 wide and 50 high is dropped whole: LINES unset then gives
  // 24 rows, not 50.
  if (window && window->columns >= least.columns && window->rows >= least.rows) return *window;
  return {figure_or(columns, least.columns, fallback.columns),
          figure_or(lines, least.rows, fallback.rows)};
}

TerminalSize standard_output_drawing_size() {
  return drawing_size(window_size(STDOUT_FILENO), std::getenv("COLUMNS"), std::getenv("LINES"));
}

}  // namespace wb
