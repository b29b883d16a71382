#pragma once

// The stdio terminal's screen side: the text buffered for it, published
// where a signal that ends the run finds it, and the text of the current
// line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// Rows 1..24 scroll; row 25 is kept for the status line.
inline constexpr int kRowsNeeded = 25;
inline constexpr char kSetRegion[] = "\x1b" "7" "\x1b[1;24r" "\x1b" "8";
// Erase row 25 and give the whole screen back to scrolling, the cursor
// staying where the dialogue left it (resetting the region homes it).
inline constexpr char kLeaveRegion[] = "\x1b" "7" "\x1b[25;1H\x1b[2K\x1b[r" "\x1b" "8";

// Writes to standard output at once, past the buffer. Async-signal-safe.
void write_to_screen(const char* data, std::size_t size);
template <std::size_t n>
void write_literal(const char (&text)[n]) {
  write_to_screen(text, n - 1);
}

// The screen text not yet written. Within the room reserved the text
// already published stays where it is and as it is, so a signal meanwhile
// writes it out; only a move of the buffer makes the handler leave it.
class ScreenBuffer {
 public:
  ScreenBuffer();
  ~ScreenBuffer();
  ScreenBuffer(const ScreenBuffer&) = delete;
  ScreenBuffer& operator=(const ScreenBuffer&) = delete;

  void append(std::string_view bytes);
  // Whether the buffer has reached the size at which it is written out.
  bool full() const;
  // Writes the buffer to standard output and empties it; false when a
  // write failed (what was left is dropped).
  bool write_out();

  // Tells a handler to leave the buffer alone until it is published again.
  static void mark_busy();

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
