#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace wb {

// A terminal for tests: answers come from a script, the screen is collected
// in the stream rendering, as a piped run would show it.
class ScriptedTerminal final : public Terminal {
 public:
  explicit ScriptedTerminal(std::vector<std::string> answers = {}) : answers_(std::move(answers)) {}
  // Answers given as one text, one per line.
  static ScriptedTerminal from_text(std::string_view text);

  Rendering rendering() const override { return Rendering::stream; }
  bool echoes_answers() const override { return true; }
  bool shows_standard_error() const override { return shows_standard_error_; }
  // As a terminal that shows standard error in the dialogue.
  void show_standard_error() { shows_standard_error_ = true; }
  bool write(std::string_view bytes) override {
    screen_.append(bytes);
    return true;
  }
  bool flush() override { return true; }
  bool read_line(std::string& line) override {
    if (next_ >= answers_.size()) return false;
    line = answers_[next_++];
    return true;
  }
  void start_pause() override {}
  void wait_for_key() override {}

  const std::string& screen() const { return screen_; }
  void clear_screen_text() { screen_.clear(); }
  std::size_t answers_left() const { return answers_.size() - next_; }

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
  std::string screen_;
  bool shows_standard_error_ = false;
};

inline ScriptedTerminal ScriptedTerminal::from_text(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return ScriptedTerminal(std::move(lines));
}

}  // namespace wb
