#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

// Reads answer lines at a terminal with editing and history. The stdio
// terminal uses one when standard input and output are both terminals; the
// console above never knows a line came from it.
class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // One line without its line end; false at the end of input. `shown` is
  // the text the screen's current line already holds (the question), which
  // the editor keeps as its prompt; `file_name` says the question asks for
  // a file name.
  virtual bool read_line(std::string& line, std::string_view shown, bool file_name) = 0;
};

// For an editor that changes the terminal's mode while it reads: called
// right after each change, so a stop (Ctrl-Z) and `fg` put that mode back.
void remember_terminal_mode();
// How many times the process has been continued after a stop; an editor
// redraws its line when this changed during a read.
std::uint64_t continue_count();

}  // namespace wb
