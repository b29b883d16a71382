// The console: statements to the screen, the printer and the file channels
// (with the fit rule and the tab rule), questions, and the fatal error
// report for whatever fails. Each part keeps its own job; the console
// turns their failures into the report, at the statement's address.

#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "channels/channels.h"
#include "channels/file_channel.h"
#include "channels/line_width.h"
#include "channels/printer.h"
#include "channels/same_file.h"
#include "console/fatal_report.h"
#include "console/screen.h"
#include "numbers/number_format.h"
#include "numbers/number_syntax.h"

namespace wb {

namespace {

constexpr std::size_t kFitRuleLongItem = 256;
// The largest tab column taken as it is; beyond it the tab goes to column 1.
constexpr double kLargestTab = 1e15;

bool has_width(Stream stream) { return stream == Stream::screen || stream == Stream::printer; }
int channel_of(Stream stream) { return static_cast<int>(stream); }

// Whether an answer is taken, and whether a refusal is for its range.
template <class Answer>
bool accepted(const Answer& answer) {
  return answer.status == AnswerStatus::accepted;
}
bool accepted(const TextAnswer& answer) { return answer.accepted; }
template <class Answer>
bool out_of_range(const Answer& answer) {
  return answer.status == AnswerStatus::overflow;
}
bool out_of_range(const TextAnswer&) { return false; }

}  // namespace

class ConsoleImpl {
 public:
  ConsoleImpl(Terminal& terminal, std::string_view program_name)
      : screen(terminal), fatal(screen, channels, printer, program_name) {}

  [[noreturn]] void fail(std::string_view message, Site site) {
    if (deferring) throw DeferredFault{std::string(message), site};
    fatal.report(message, site);
  }
  void check(std::string_view failure, Site site) {
    if (!failure.empty()) fail(failure, site);
  }

  // The printer opens at its first use, unless its paper is a channel's.
  void ensure_printer(Site site) {
    if (printer.is_open()) return;
    if (paper_on_a_channel(channels) || !printer.open()) fail("Device unavailable", site);
  }

  int column_of(Stream stream) const {
    switch (stream) {
      case Stream::screen:
        return screen.column();
      case Stream::printer:
        return printer.column();
      default:
        return channels.column(channel_of(stream));
    }
  }

  void chars(Target to, std::string_view text) {
    switch (to.stream) {
      case Stream::screen:
        screen.chars(text);
        return;
      case Stream::printer:
        ensure_printer(to.site);
        check(printer.chars(text), to.site);
        return;
      default:
        check(channels.write(channel_of(to.stream), text), to.site);
        return;
    }
  }

  void line_end(Target to) {
    switch (to.stream) {
      case Stream::screen:
        screen.line_end();
        return;
      case Stream::printer:
        ensure_printer(to.site);
        check(printer.line_end(), to.site);
        return;
      default: {
        Site where = to.site;
        const std::string_view failure = channels.line_end(channel_of(to.stream), where);
        check(failure, where);
        return;
      }
    }
  }

  // The fit rule: an item that does not fit in the rest of the line starts
  // a new one (screen and printer; files have no width).
  void fitted(Target to, std::string_view item) {
    if (has_width(to.stream)) {
      const int column = column_of(to.stream);
      if (column != 0 && (column + static_cast<long long>(item.size()) > kLineWidth ||
                          item.size() >= kFitRuleLongItem))
        line_end(to);
    }
    chars(to, item);
  }

  void tab_to(Target to, double n) {
    long long target = 0;
    if (n >= 1 && n < kLargestTab) target = static_cast<long long>(n) - 1;
    if (has_width(to.stream)) target %= kLineWidth;
    int column = column_of(to.stream);
    if (column > target) {
      line_end(to);
      column = 0;
    }
    if (target > column) chars(to, std::string(static_cast<std::size_t>(target - column), ' '));
  }

  // Asks until `parse` accepts the answer; `names_a_file` tells the
  // terminal before every reading that the answer names a file.
  template <class Parse>
  auto ask(std::string_view prompt, bool question_mark, Parse parse, bool names_a_file = false) {
    for (;;) {
      if (names_a_file) screen.terminal().next_line_names_a_file();
      auto answer = parse(screen.read_answer(prompt, question_mark));
      if (accepted(answer)) return answer;
      screen.refuse(out_of_range(answer));
    }
  }

  void open(int number, const FileName& name, bool for_reading, Site site) {
    check(refuse_to_open(channels, printer, number, name.text, name.cut), site);
    check(channels.open(number, name.text, for_reading), site);
  }

  void close_channel(int number, Site site) {
    if (!Channels::valid(number)) return;
    Site where = site;
    const std::string_view failure = channels.close(number, where);
    check(failure, where);
  }

  Screen screen;
  Printer printer;
  Channels channels;
  FatalReport fatal;
  std::string number_text;
  std::string number_items;
  bool deferring = false;
};

Console::Console(Terminal& terminal, std::string_view program_name)
    : impl_(std::make_unique<ConsoleImpl>(terminal, program_name)) {}
Console::~Console() = default;

void Console::print_text(Target to, std::string_view text) { impl_->fitted(to, text); }

void Console::print_number(Target to, double value, NumberKind kind) {
  std::string& text = impl_->number_text;
  text.clear();
  append_free(text, value, kind);
  impl_->fitted(to, text);
}

void Console::print_with_template(Target to, std::string_view template_text,
                                  std::span<const double> values, NumberKind kind) {
  print_laid_out(to, format_template(template_text, values, kind));
}

void Console::print_laid_out(Target to, std::string_view text) { impl_->chars(to, text); }

// Formatted a part at a time, so a large sample needs no text of its size.
void Console::print_number_lines(Target to, const float* values, std::int64_t count) {
  constexpr std::int64_t kPart = 2048;
  std::string& items = impl_->number_items;
  for (std::int64_t first = 0; first < count; first += kPart) {
    const std::int64_t part = std::min(kPart, count - first);
    items.clear();
    append_number_items(items, values + first, part);
    print_item_lines(to, items, part);
  }
}

void Console::print_item_lines(Target to, std::string_view items, std::int64_t count) {
  Screen& screen = impl_->screen;
  if (to.stream == Stream::screen && screen.column() == 0) {
    // Every item fits on its empty line, so the lines can be laid out
    // without the fit rule and handed to the screen in large pieces.
    constexpr std::size_t kBlock = 1 << 15;
    const std::string_view line_end = screen.line_end_text();
    std::string& block = impl_->number_text;
    while (!items.empty()) {
      block.clear();
      std::int64_t lines = 0;
      while (!items.empty() && block.size() < kBlock) {
        const std::size_t end = items.find('\n');
        block.append(items.substr(0, end));
        block.append(line_end);
        items.remove_prefix(end + 1);
        ++lines;
      }
      screen.whole_lines(block, lines);
    }
    return;
  }
  if (!has_width(to.stream)) {
    // A file has no width: each item and its line end, without the
    // statements' dispatch.
    Site where = to.site;
    const std::string_view failure =
        impl_->channels.item_lines(channel_of(to.stream), items, count, where);
    impl_->check(failure, where);
    return;
  }
  for (std::int64_t i = 0; i < count && !items.empty(); ++i) {
    const std::size_t end = items.find('\n');
    impl_->fitted(to, items.substr(0, end));
    impl_->line_end(to);
    items.remove_prefix(end + 1);
  }
}

void Console::print_file_lines(Target to, std::string_view lines) {
  if (has_width(to.stream)) throw std::logic_error("file lines for a stream with a width");
  Site where = to.site;
  const std::string_view failure = impl_->channels.whole_lines(channel_of(to.stream), lines, where);
  impl_->check(failure, where);
}

void Console::tab_to(Target to, double column) { impl_->tab_to(to, column); }
void Console::end_line(Target to) { impl_->line_end(to); }
void Console::clear_screen() { impl_->screen.clear(); }
void Console::move_cursor(int row, int column) { impl_->screen.move_cursor(row, column); }

double Console::ask_number(std::string_view prompt, bool question_mark, NumberKind kind) {
  return impl_
      ->ask(prompt, question_mark,
            [kind](std::string_view answer) { return parse_number_answer(answer, kind); })
      .value;
}

std::int16_t Console::ask_whole_number(std::string_view prompt, bool question_mark) {
  return impl_->ask(prompt, question_mark, parse_whole_answer).value;
}

std::string Console::ask_text(std::string_view prompt, bool question_mark) {
  return std::move(impl_->ask(prompt, question_mark, parse_text_answer).text);
}

FileName Console::ask_file_name(std::string_view prompt, bool question_mark) {
  std::string text = std::move(impl_->ask(prompt, question_mark, parse_text_answer, true).text);
  return {std::move(text), impl_->screen.answer_cut()};
}

void Console::sampling_progress(std::int64_t current, std::int64_t total) {
  impl_->screen.terminal().sampling_progress(current, total);
}
void Console::sampling_ended() { impl_->screen.terminal().sampling_ended(); }

void Console::open_for_reading(int channel, const FileName& name, Site site) {
  impl_->open(channel, name, true, site);
}
void Console::open_for_writing(int channel, const FileName& name, Site site) {
  impl_->open(channel, name, false, site);
}
void Console::close_channel(int channel, Site site) { impl_->close_channel(channel, site); }
void Console::hand_over_in_blocks(int channel) {
  if (Channels::valid(channel)) impl_->channels.hand_over_in_blocks(channel);
}
bool Console::channel_open(int channel) const {
  return Channels::valid(channel) && impl_->channels.at(channel).is_open();
}

FileChannel& Console::reading_channel(int channel, Site site) {
  if (!Channels::valid(channel)) impl_->fail("Bad file name or number", site);
  FileChannel& reading = impl_->channels.at(channel);
  if (!reading.is_open() || !reading.is_reading()) impl_->fail("Bad file name or number", site);
  return reading;
}

void Console::transfer_failed(int channel, int error, Site site) {
  impl_->fail(impl_->channels.transfer_message(channel, error), site);
}

void Console::close_all(Site site) {
  for (int number = 1; number <= Channels::kCount; ++number) impl_->close_channel(number, site);
  impl_->check(impl_->printer.close(), site);
}
void Console::close_all_quietly() { impl_->fatal.close_all_quietly(); }
void Console::start_pause() {
  impl_->screen.flush();
  impl_->screen.terminal().start_pause();
}
bool Console::flush_screen() { return impl_->screen.flush(); }
void Console::say_on_standard_error(std::string_view line) {
  Screen& screen = impl_->screen;
  const bool in_the_dialogue = screen.terminal().shows_standard_error();
  // A screen that can no longer be written is met, as ever, at the next
  // question.
  if (screen.flush() && in_the_dialogue && screen.column() != 0) {
    screen.line_end();
    screen.flush();
  }
  // There, the line is broken at blanks within the dialogue's width rather
  // than by the terminal inside a word.
  const std::string text = in_the_dialogue
                               ? fold_at_blanks(line, static_cast<std::size_t>(kLineWidth))
                               : std::string(line);
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}
void Console::fatal_error(std::string_view message, Site site) { impl_->fail(message, site); }
void Console::defer_faults(bool on) { impl_->deferring = on; }
int Console::screen_column() const { return impl_->screen.column(); }

}  // namespace wb
