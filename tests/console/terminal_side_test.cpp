// The readline-free parts of the terminal side: the key filter in front of
// the line editor, the status line's text, and
// the console telling its terminal about file-name questions and sampling.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/key_filter.h"
#include "terminal/scripted_terminal.h"
#include "terminal/status_line.h"
#include "tests/console/console_fixture.h"

namespace wb {
namespace {

std::string filtered(const std::string& typed) {
  KeyFilter filter;
  std::string out;
  for (char c : typed) filter.feed(static_cast<unsigned char>(c), out);
  return out;
}

TEST(KeyFilter, EditingKeysComeOutInOneFormAndOtherKeysVanish) {
  struct Case {
    const char* typed;
    std::string editor_reads;
  };
  const Case cases[] = {
      {"31", "31"},
      {"\x1b[A", keys::kUp},  // Up, normal cursor mode
      {"\x1bOA", keys::kUp},  // Up, application cursor mode
      {"3\x1b[D1", std::string("3") + keys::kLeft + "1"},
      {"\x1bOH", keys::kHome},
      {"\x1b[1~", keys::kHome},
      {"\x1b[7~", keys::kHome},
      {"\x1b[4~", keys::kEnd},
      {"\x1b[3~", keys::kDelete},
      {"\x1b[1;5C", keys::kWordRight},  // Ctrl-Right
      {"\x1b[1;5D", keys::kWordLeft},
      {"\x1b[1;2A", keys::kUp},        // Shift-Up: an Up
      {"a\x1b[2~b", "ab"},             // Insert
      {"\x1b[5~\x1b[6~", ""},          // Page Up, Page Down
      {"\x1bOP\x1b[15~\x1b[24~", ""},  // F1, F5, F12
      {"\x1b[200~x\x1b[201~", "x"},    // paste brackets
      {"\x1b[Z", ""},                  // Shift-Tab
      {"\x1b"
       "b",
       "\x1b"
       "b"},  // Alt-b stays a meta key
      {"\x1b\x1b[A", std::string("\x1b") + keys::kUp},
      {"\x1b[12\r", "\r"},  // a cut sequence drops, the Enter stays
      {"\x1b[11111111111111111111~x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(filtered(c.typed), c.editor_reads) << c.typed + 1;
}

TEST(KeyFilter, WaitsInsideASequence) {
  KeyFilter filter;
  std::string out;
  filter.feed(0x1b, out);
  filter.feed('[', out);
  EXPECT_TRUE(filter.inside_sequence());
  filter.feed('C', out);
  EXPECT_FALSE(filter.inside_sequence());
  EXPECT_EQ(out, keys::kRight);
}

TEST(StatusLine, Text) {
  EXPECT_EQ(sampling_status_text(4711, 10000, 12.0),
            "sampling 4711 of 10000   0:12 elapsed, about 0:13 left");
  EXPECT_EQ(sampling_status_text(1, 5, 1.0), "sampling 1 of 5   0:01 elapsed");
  EXPECT_EQ(sampling_status_text(2, 2, 3725.0),
            "sampling 2 of 2   1:02:05 elapsed, about 1:02:05 left");
  EXPECT_EQ(clock_text(-1), "0:00");
  EXPECT_EQ(clock_text(0.0 / 0.0), "0:00");
  EXPECT_EQ(clock_text(59.9), "0:59");
}

// Records what the console tells its terminal beside the screen text.
class RecordingTerminal final : public Terminal {
 public:
  explicit RecordingTerminal(std::vector<std::string> answers) : script_(std::move(answers)) {}
  Rendering rendering() const override { return script_.rendering(); }
  bool echoes_answers() const override { return script_.echoes_answers(); }
  bool write(std::string_view bytes) override { return script_.write(bytes); }
  bool flush() override { return true; }
  bool read_line(std::string& line) override {
    reads.push_back(file_name_ ? "file" : "other");
    file_name_ = false;
    return script_.read_line(line);
  }
  void start_pause() override {}
  void wait_for_key() override {}
  void next_line_names_a_file() override { file_name_ = true; }
  void sampling_progress(std::int64_t current, std::int64_t total) override {
    progress.push_back(std::to_string(current) + "/" + std::to_string(total));
  }
  void sampling_ended() override { progress.push_back("end"); }

  ScriptedTerminal script_;
  std::vector<std::string> reads;
  std::vector<std::string> progress;
  bool file_name_ = false;
};

TEST(ConsoleToTerminal, FileNameQuestionsAreMarkedAtEveryAsking) {
  RecordingTerminal terminal({"a,b", "x.dat", "y"});
  Console console(terminal, "ROVAK");
  EXPECT_EQ(console.ask_file_name("file name= ", true).text, "x.dat");
  EXPECT_EQ(console.ask_text("again ", true), "y");
  EXPECT_EQ(terminal.reads, (std::vector<std::string>{"file", "file", "other"}));
  // The screen is the stream rendering as ever.
  EXPECT_EQ(terminal.script_.screen(),
            "file name= ? a,b\n\nRedo from start\nfile name= ? x.dat\nagain ? y\n");
}

TEST(ConsoleToTerminal, SamplingProgressPassesThrough) {
  RecordingTerminal terminal({});
  Console console(terminal, "ROVAK");
  console.sampling_progress(1, 2);
  console.sampling_progress(2, 2);
  console.sampling_ended();
  EXPECT_EQ(terminal.progress, (std::vector<std::string>{"1/2", "2/2", "end"}));
  EXPECT_EQ(terminal.script_.screen(), "");
}

}  // namespace
}  // namespace wb
