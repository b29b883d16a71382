#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "channels/error_sites.h"
#include "console/file_name.h"
#include "console/program_end.h"
#include "numbers/number_kind.h"
#include "terminal/terminal.h"

namespace wb {

// The streams a print statement can go to. Channel numbers 1..3 are the
// file channels: 1 source, 2 results, 3 echo.
enum class Stream : std::uint8_t { screen = 0, source = 1, results = 2, echo = 3, printer = 4 };

inline constexpr int kSourceChannel = 1;
inline constexpr int kResultChannel = 2;
inline constexpr int kEchoChannel = 3;

// Where a statement prints, and the address its failure is reported under.
struct Target {
  Stream stream = Stream::screen;
  Site site{};
};
inline constexpr Target kScreen{Stream::screen, {}};

class ConsoleImpl;
class FileChannel;

// A failure kept for later instead of reported (see
// Console::defer_faults): the fatal report's message and address.
struct DeferredFault {
  std::string message;
  Site site;
};

// Every character the workbench shows, prints or writes, and every answer it
// reads, passes through the console: its screen, printer and file channels,
// with the fatal error report for whatever fails.
class Console {
 public:
  Console(Terminal& terminal, std::string_view program_name);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Output (fit rule on the screen and the printer; none in files).
  void print_text(Target to, std::string_view text);
  void print_number(Target to, double value, NumberKind kind);
  // Not subject to the fit rule; values are used in order, the template
  // repeated while values remain.
  void print_with_template(Target to, std::string_view template_text,
                           std::span<const double> values, NumberKind kind);
  void print_with_template(Target to, std::string_view template_text, double value,
                           NumberKind kind) {
    print_with_template(to, template_text, std::span<const double>(&value, 1), kind);
  }
  // Text laid out already (by a template): not subject to the fit rule.
  void print_laid_out(Target to, std::string_view text);
  // For each value: print_number (single) and end_line; the echo of a
  // whole sample in one statement.
  void print_number_lines(Target to, const float* values, std::int64_t count);
  // The same with the items formatted already, each followed by '\n'.
  void print_item_lines(Target to, std::string_view items, std::int64_t count);
  // To a file channel: lines laid out already, each ended by CR LF, as
  // print_item_lines writes them there.
  void print_file_lines(Target to, std::string_view lines);
  void tab_to(Target to, double column);
  void end_line(Target to);
  void clear_screen();
  void move_cursor(int row, int column);

  // Questions. ask_number returns a double; for a single question the value
  // is already rounded to single.
  double ask_number(std::string_view prompt, bool question_mark, NumberKind kind);
  float ask_single(std::string_view prompt, bool question_mark) {
    return static_cast<float>(ask_number(prompt, question_mark, NumberKind::single));
  }
  std::int16_t ask_whole_number(std::string_view prompt, bool question_mark);
  std::string ask_text(std::string_view prompt, bool question_mark);
  // ask_text for a question whose answer names a file.
  FileName ask_file_name(std::string_view prompt, bool question_mark);

  // A sampling loop is at sampling `current` of `total`, or has ended; the
  // terminal may show the progress outside the dialogue.
  void sampling_progress(std::int64_t current, std::int64_t total);
  void sampling_ended();

  // File channels.
  void open_for_reading(int channel, const FileName& name, Site site);
  void open_for_writing(int channel, const FileName& name, Site site);
  void open_for_reading(int channel, const std::string& name, Site site) {
    open_for_reading(channel, FileName{name}, site);
  }
  void open_for_writing(int channel, const std::string& name, Site site) {
    open_for_writing(channel, FileName{name}, site);
  }
  void close_channel(int channel, Site site);
  // The channel, open for writing, hands its lines to the system in blocks
  // of whole lines until it closes; a failure is reported at the line that
  // meets it, as line by line, and a signal loses no completed line.
  void hand_over_in_blocks(int channel);
  bool channel_open(int channel) const;
  // For the number-file reader: the channel, which must be open for reading
  // (else the fatal "Bad file name or number").
  FileChannel& reading_channel(int channel, Site site);
  // The fatal report of a read or write on the channel that failed with
  // `error`.
  [[noreturn]] void transfer_failed(int channel, int error, Site site);

  // Closes every channel and the printer, keeping what they hold; a failure
  // met while closing is reported through the fatal error report.
  void close_all(Site site);
  // The same at the very end, when nothing can be reported any more.
  void close_all_quietly();
  // Flushes the screen; false when it can no longer be written.
  bool flush_screen();
  // A line on standard error, after the screen text before it. Where the
  // terminal shows it in the dialogue, the screen's line is ended first, as
  // a shell does before its prompt, so that the line starts in column 1.
  void say_on_standard_error(std::string_view line);

  // The pause after the banner (about a second on a terminal).
  void start_pause();

  [[noreturn]] void fatal_error(std::string_view message, Site site);
  // While on, a failure is not reported: it is thrown as a DeferredFault,
  // for fatal_error at the place it belongs (a sampling read ahead of the
  // output of the samplings before it).
  void defer_faults(bool on);

  // The screen column (characters already on the current line), for tests.
  int screen_column() const;

 private:
  std::unique_ptr<ConsoleImpl> impl_;
};

}  // namespace wb
