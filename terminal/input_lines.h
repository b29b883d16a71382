#pragma once

#include <cstddef>
#include <string>

namespace wb {

// Answer lines read from standard input in blocks, where no line editor
// reads them.
class InputLines {
 public:
  // One line without its line end; false at the end of input (a last line
  // without a line end is an answer). `line_end` says whether one ended it.
  bool read_line(std::string& line, bool& line_end);

 private:
  std::string input_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace wb
