#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/program_end.h"
#include "terminal/terminal.h"

namespace wb {

// An answer is cut at this length when read.
inline constexpr std::size_t kLongestAnswer = 255;

// The screen and the keyboard as the dialogue sees them: the console's own
// column and row count, the 80-column wrap, clearing and cursor placement
// in the terminal's rendering, and the answers read (cut at 255
// characters, echoed where the terminal does not show them). A screen that
// can no longer be written throws ScreenLost, the end of input EndOfInput.
// The text in lines of at most `width` characters, broken at blanks (a
// word longer than a line keeps a line of its own).
std::string fold_at_blanks(std::string_view text, std::size_t width);

class Screen {
 public:
  // Rows count line ends since the last clear, at most this many.
  static constexpr int kRows = 24;

  explicit Screen(Terminal& terminal);

  Terminal& terminal() { return terminal_; }
  int column() const { return column_; }
  std::string_view line_end_text() const { return line_end_text_; }

  // Characters with the 80-column wrap: a character after column 80 first
  // ends the line, so a full line and its line end give one line end.
  void chars(std::string_view text);
  void line_end();
  void clear();
  void move_cursor(int row, int column);
  // Lines laid out already, each ending in line_end_text(), starting at
  // column 0: written as they are.
  void whole_lines(std::string_view bytes, std::int64_t lines);
  bool flush() { return terminal_.flush(); }

  // The prompt, "? " when asked, and the answer line.
  std::string read_answer(std::string_view prompt, bool question_mark);
  // Whether the last answer read lost characters to the cut.
  bool answer_cut() const { return answer_cut_; }
  // What follows a refused answer.
  void refuse(bool overflow);

 private:
  void raw(std::string_view bytes);
  void count_line();

  Terminal& terminal_;
  std::string_view line_end_text_;
  int column_ = 0;
  int row_ = 1;
  bool answer_cut_ = false;
};

}  // namespace wb
