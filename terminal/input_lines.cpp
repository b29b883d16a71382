#include "terminal/input_lines.h"

#include <unistd.h>

#include <cerrno>

namespace wb {

namespace {

constexpr std::size_t kReadBlock = 4096;
// An answer keeps its first 255 characters; a line is read into this many,
// with room for a final CR, and the rest is dropped.
constexpr std::size_t kLongestLineRead = 4096;

}  // namespace

bool InputLines::read_line(std::string& line, bool& line_end) {
  line.clear();
  line_end = false;
  for (;;) {
    if (position_ == filled_) {
      if (ended_) return !line.empty();
      input_.resize(kReadBlock);
      ssize_t n = ::read(STDIN_FILENO, input_.data(), input_.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        return !line.empty();
      }
      filled_ = static_cast<std::size_t>(n);
      position_ = 0;
    }
    char c = input_[position_++];
    if (c == '\n') {
      line_end = true;
      return true;
    }
    if (line.size() < kLongestLineRead) line.push_back(c);
  }
}

}  // namespace wb
