/*
 * Sends screen bytes to the terminal through raw, which turns a failed write into ScreenLost,
 * while column_ (from 0) and row_ (from 1) follow what was sent. Text goes through chars, which
 * wraps; whole_lines bypasses it and leaves column_ alone, so it relies on starting at column 0.
 */
#include "console/screen.h"

#include <algorithm>
#include <cstdio>

#include "channels/line_width.h"

namespace wb {

Screen::Screen(Terminal& terminal)
    : terminal_(terminal),
      line_end_text_(terminal.rendering() == Rendering::terminal ? "\r\n" : "\n") {}

std::string fold_at_blanks(std::string_view text, std::size_t width) {
  std::string folded;
  std::size_t line_length = 0;
  while (!text.empty()) {
    const std::size_t word_end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, word_end);
    // The 1 is the joining blank: at width 10, alpha and beta fit (5+1+4), alpha and gamma do not
    // (11).
    if (line_length > 0 && line_length + 1 + word.size() > width) {
      folded += '\n';
      line_length = 0;
    } else if (line_length > 0) {
      folded += ' ';
      ++line_length;
    }
    folded += word;
    line_length += word.size();
    text.remove_prefix(std::min(word_end + 1, text.size()));
  }
  return folded;
}

void Screen::raw(std::string_view bytes) {
  if (!terminal_.write(bytes)) throw ScreenLost{};
}

void Screen::count_line() {
  column_ = 0;
  if (row_ < kRows) ++row_;
}

void Screen::line_end() {
  raw(line_end_text_);
  count_line();
}

void Screen::chars(std::string_view text) {
  while (!text.empty()) {
    // Wraps only when another character is waiting: 85 characters from column 0 give 80, a line
    // end and 5, while exactly 80 leave the line open.
    if (column_ >= kLineWidth) line_end();
    const auto room = static_cast<std::size_t>(kLineWidth - column_);
    const std::size_t chunk = std::min(text.size(), room);
    raw(text.substr(0, chunk));
    column_ += static_cast<int>(chunk);
    text.remove_prefix(chunk);
  }
}

void Screen::clear() {
  raw(terminal_.rendering() == Rendering::terminal ? "\x1b[H\x1b[2J" : "\f");
  column_ = 0;
  row_ = 1;
}

void Screen::move_cursor(int row, int column) {
  if (terminal_.rendering() == Rendering::terminal) {
    char text[32];
    std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
    raw(text);
    column_ = column - 1;
    row_ = row;
    return;
  }
  while (row_ < row && row_ < kRows) line_end();
  // Blanks up to the 1-based column: from column_ 5 to column 20 it takes 14; a column already
  // passed adds none.
  if (column_ < column - 1) chars(std::string(static_cast<std::size_t>(column - 1 - column_), ' '));
}

void Screen::whole_lines(std::string_view bytes, std::int64_t lines) {
  raw(bytes);
  if (lines > 0) row_ = static_cast<int>(std::min<std::int64_t>(row_ + lines, kRows));
}

std::string Screen::read_answer(std::string_view prompt, bool question_mark) {
  chars(prompt);
  if (question_mark) chars("? ");
  // The prompt may still be buffered, so it must reach the screen before the read waits.
  if (!terminal_.flush()) throw ScreenLost{};
  std::string line;
  if (!terminal_.read_line(line)) throw EndOfInput{};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Measured after the carriage return is dropped, so 255 characters and a CR are not cut.
  answer_cut_ = line.size() > kLongestAnswer;
  if (answer_cut_) line.resize(kLongestAnswer);
  if (terminal_.echoes_answers()) {
    chars(line);
    line_end();
  } else {
    count_line();  // the terminal showed the answer and its line end
  }
  return line;
}

void Screen::refuse(bool overflow) {
  line_end();
  if (overflow) {
    chars("Overflow");
    line_end();
  }
  chars("Redo from start");
  line_end();
}

}  // namespace wb
