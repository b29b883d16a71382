#pragma once

// The stdio terminal's screen side: the text buffered for it, published
// where a signal that ends the run finds it, the text of the current line,
// and the scrolling region.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// On a terminal of R rows (at least kFewestRegionRows) rows 1..R-1 scroll
// and row R is kept for the status line. Each text below keeps the cursor
// where it is: setting a region homes it, so it is saved and restored
// around the change.
inline constexpr int kFewestRegionRows = 2;
// Sets the region for `rows` rows.
std::string set_region_text(int rows);
// Takes the screen at start, after a stop and after a change of size, when
// the whole screen may scroll and the cursor may be on the last row: the
// cursor comes off the last row with its line, what lies below its line (a
// status line the terminal moved with the text, a copy of one) is erased,
// and the region is set.
std::string take_region_text(int rows);
// Erases the last row and lets the whole screen scroll again, the cursor
// staying where the dialogue left it; the last row is the terminal's of the
// moment (its size may have changed since), `rows` when that is unknown.
// Async-signal-safe: writes at most kLeaveRegionSize bytes to `text` and
// returns how many.
inline constexpr std::size_t kLeaveRegionSize = 48;
std::size_t leave_region_text(int rows, char* text);

// The rows of the terminal standard output is, 0 when unknown.
// Async-signal-safe.
int terminal_rows();

// Writes to standard output at once, past the buffer, waiting as long as
// it takes.
void write_to_screen(const char* data, std::size_t size);
template <std::size_t n>
void write_literal(const char (&text)[n]) {
  write_to_screen(text, n - 1);
}

// The screen text not yet written. Within the room reserved the text
// already published stays where it is and as it is, so a signal meanwhile
// writes it out; a move of the buffer withdraws it first.
class ScreenBuffer {
 public:
  ScreenBuffer();
  ~ScreenBuffer();
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  void append(std::string_view bytes);
  // Puts bytes before the text not yet written.
  void prepend(std::string_view bytes);
  // Whether the buffer has reached the size at which it is written out.
  bool full() const;
  // Writes the buffer to standard output and empties it; false when a
  // write failed (what was left is dropped).
  bool write_out();

  // Tells a handler to leave the buffer alone until it is published again.
  static void withdraw();

 private:
  void publish();

  std::vector<char> bytes_;  // a vector: appends within its room never move it
};

// The text of the screen's current line: what follows the last line end
// and the last escape sequence (a clear or a cursor move).
class CurrentLine {
 public:
  void follow(std::string_view bytes);
  // A line end the terminal itself showed (an Enter it echoed).
  void start();
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace wb
