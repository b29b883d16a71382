#include "console/console.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "console/file_channel.h"
#include "console/number_format.h"
#include "console/number_syntax.h"

namespace wb {

namespace {

constexpr int kLineWidth = 80;
constexpr int kScreenRows = 24;
constexpr std::size_t kLongestAnswer = 255;
constexpr std::size_t kFitRuleLongItem = 256;
// A number-file item keeps at most this many characters; the rest of a
// longer one is read and dropped, so a file or device that never ends an
// item (a stream of NUL bytes) cannot use up the memory.
constexpr std::size_t kLongestItem = 1 << 16;
constexpr const char* kPrinterFile = "printer.txt";

}  // namespace

class ConsoleImpl {
 public:
  ConsoleImpl(Terminal& terminal, std::string_view program_name)
      : terminal_(terminal),
        program_name_(program_name),
        screen_line_end_text_(terminal.rendering() == Rendering::terminal ? "\r\n" : "\n") {}

  // --- screen ---------------------------------------------------------
  void screen_raw(std::string_view bytes) {
    if (!terminal_.write(bytes)) throw_screen_lost();
  }
  void screen_line_end() {
    screen_raw(screen_line_end_text_);
    screen_column_ = 0;
    if (screen_row_ < kScreenRows) ++screen_row_;
  }
  // Characters with the 80-column wrap: a character after column 80 first
  // ends the line, so a full line and its line end give one line end.
  void screen_chars(std::string_view text) {
    while (!text.empty()) {
      if (screen_column_ >= kLineWidth) screen_line_end();
      std::size_t room = static_cast<std::size_t>(kLineWidth - screen_column_);
      std::size_t chunk = text.size() < room ? text.size() : room;
      screen_raw(text.substr(0, chunk));
      screen_column_ += static_cast<int>(chunk);
      text.remove_prefix(chunk);
    }
  }

  // --- printer --------------------------------------------------------
  void printer_chars(std::string_view text, Site site) {
    ensure_printer(site);
    for (char c : text) {
      printer_.append(c);
      if (c == '\b') {
        if (printer_column_ > 0) --printer_column_;
      } else if (static_cast<unsigned char>(c) >= 32) {
        ++printer_column_;
      }
      if (printer_column_ >= kLineWidth) printer_line_end(site);
    }
  }
  void printer_line_end(Site site) {
    ensure_printer(site);
    printer_.append("\r\n");
    printer_column_ = 0;
    if (int error = printer_.hand_over()) printer_failed(error, site);
  }
  void ensure_printer(Site site) {
    if (printer_.is_open()) return;
    // Paper that is also an open channel's file would have two writers.
    if (held_by_a_channel(check_name(kPrinterFile), 0)) fatal("Device unavailable", site);
    if (printer_.open(kPrinterFile, false, /*append=*/true) != 0)
      fatal("Device unavailable", site);
  }
  static std::string_view printer_write_message(int error) {
    return error == ENOSPC || error == EDQUOT ? "Out of paper" : "Device fault";
  }
  [[noreturn]] void printer_failed(int error, Site site) {
    printer_.abandon();
    fatal(printer_write_message(error), site);
  }
  // Whether the regular file a name denotes is open on a channel other than
  // `except` (0: any channel).
  bool held_by_a_channel(const NameCheck& check, int except) {
    if (check.error != 0 || !check.regular) return false;
    for (int number = 1; number <= 3; ++number)
      if (number != except && channel(number).same_file(check.device, check.inode)) return true;
    return false;
  }

  // --- file channels --------------------------------------------------
  FileChannel& channel(int number) { return channels_[static_cast<std::size_t>(number)]; }
  static bool valid_channel(int number) { return number >= 1 && number <= 3; }
  FileChannel& writing_channel(Stream stream, Site site) {
    int number = static_cast<int>(stream);
    FileChannel& ch = channel(number);
    if (!ch.is_open() || ch.is_reading()) fatal("Bad file name or number", site);
    return ch;
  }
  void channel_line_end(FileChannel& ch, Site site, const std::string& name) {
    ch.append("\r\n");
    if (int error = ch.hand_over()) {
      ch.abandon();
      fatal(file_error_message(error, FileAction::transfer, name), site);
    }
  }

  // --- statements -----------------------------------------------------
  int& column_of(Stream stream) {
    switch (stream) {
      case Stream::screen:
        return screen_column_;
      case Stream::printer:
        return printer_column_;
      default:
        return channel_columns_[static_cast<std::size_t>(stream)];
    }
  }
  void chars(Target to, std::string_view text) {
    switch (to.stream) {
      case Stream::screen:
        screen_chars(text);
        return;
      case Stream::printer:
        printer_chars(text, to.site);
        return;
      default: {
        FileChannel& ch = writing_channel(to.stream, to.site);
        ch.append(text);
        channel_columns_[static_cast<std::size_t>(to.stream)] += static_cast<int>(text.size());
        return;
      }
    }
  }
  void line_end(Target to) {
    switch (to.stream) {
      case Stream::screen:
        screen_line_end();
        return;
      case Stream::printer:
        printer_line_end(to.site);
        return;
      default: {
        auto number = static_cast<std::size_t>(to.stream);
        FileChannel& ch = writing_channel(to.stream, to.site);
        channel_columns_[number] = 0;
        channel_line_end(ch, to.site, names_[number]);
        return;
      }
    }
  }
  // The fit rule: an item that does not fit in the rest of the line starts
  // a new one (screen and printer; files have no width).
  void fitted(Target to, std::string_view item) {
    if (to.stream == Stream::screen || to.stream == Stream::printer) {
      int column = column_of(to.stream);
      if (column != 0 &&
          (column + static_cast<long long>(item.size()) > kLineWidth ||
           item.size() >= kFitRuleLongItem))
        line_end(to);
    }
    chars(to, item);
  }

  void tab_to(Target to, double n) {
    long long target = 0;
    if (n >= 1 && n < 1e15) target = static_cast<long long>(n) - 1;
    bool has_width = to.stream == Stream::screen || to.stream == Stream::printer;
    if (has_width) target %= kLineWidth;
    int column = column_of(to.stream);
    if (column > target) {
      line_end(to);
      column = 0;
    }
    if (target > column) chars(to, std::string(static_cast<std::size_t>(target - column), ' '));
  }

  void clear_screen() {
    if (terminal_.rendering() == Rendering::terminal)
      screen_raw("\x1b[H\x1b[2J");
    else
      screen_raw("\f");
    screen_column_ = 0;
    screen_row_ = 1;
  }

  void move_cursor(int row, int column) {
    if (terminal_.rendering() == Rendering::terminal) {
      char text[32];
      std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
      screen_raw(text);
      screen_column_ = column - 1;
      screen_row_ = row;
      return;
    }
    while (screen_row_ < row && screen_row_ < kScreenRows) screen_line_end();
    if (screen_column_ < column - 1)
      screen_chars(std::string(static_cast<std::size_t>(column - 1 - screen_column_), ' '));
  }

  // --- questions ------------------------------------------------------
  std::string read_answer(std::string_view prompt, bool question_mark) {
    screen_chars(prompt);
    if (question_mark) screen_chars("? ");
    if (!terminal_.flush()) throw_screen_lost();
    std::string line;
    if (!terminal_.read_line(line)) throw EndOfInput{};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kLongestAnswer) line.resize(kLongestAnswer);
    if (terminal_.echoes_answers()) {
      screen_chars(line);
      screen_line_end();
    } else {
      screen_column_ = 0;
      if (screen_row_ < kScreenRows) ++screen_row_;
    }
    return line;
  }
  void refuse(bool overflow) {
    screen_line_end();
    if (overflow) {
      screen_chars("Overflow");
      screen_line_end();
    }
    screen_chars("Redo from start");
    screen_line_end();
  }

  // --- channels -------------------------------------------------------
  void open(int number, const std::string& name, bool for_reading, Site site) {
    if (!valid_channel(number)) fatal("Bad file name or number", site);
    FileChannel& ch = channel(number);
    if (ch.is_open()) fatal("File already open", site);
    if (name.empty()) fatal("Bad file name or number", site);
    if (name.find('\0') != std::string::npos) fatal("Bad file name", site);
    NameCheck check = check_name(name);
    if (check.error == ENAMETOOLONG || check.error == EINVAL || check.error == EILSEQ)
      fatal("Bad file name", site);
    if (check.error == 0 && check.directory) fatal("Path/File access error", site);
    if (held_by_a_channel(check, number)) fatal("File already open", site);
    // The printer's paper counts as open too: emptying or writing it through
    // a channel would lose what was printed.
    if (check.error == 0 && check.regular && printer_.same_file(check.device, check.inode))
      fatal("File already open", site);
    int error = ch.open(name, for_reading);
    if (error != 0)
      fatal(file_error_message(error, for_reading ? FileAction::open_for_reading
                                                  : FileAction::open_for_writing,
                               name),
            site);
    names_[static_cast<std::size_t>(number)] = name;
    channel_columns_[static_cast<std::size_t>(number)] = 0;
  }

  // One item of a number file: blanks skipped; the item runs to a blank,
  // comma or carriage return; a line feed belongs to the item, and a
  // carriage return right after it is dropped.
  float read_number(int number, Site site) {
    if (!valid_channel(number)) fatal("Bad file name or number", site);
    FileChannel& ch = channel(number);
    if (!ch.is_open() || !ch.is_reading()) fatal("Bad file name or number", site);
    while (ch.peek() == ' ') ch.advance();
    if (ch.peek() < 0) {
      check_read_error(ch, number, site);
      fatal("Input past end of file", site);
    }
    item_.clear();
    for (;;) {
      int c = ch.peek();
      if (c < 0 || c == ' ' || c == ',' || c == '\r') break;
      if (item_.size() < kLongestItem) item_.push_back(static_cast<char>(c));
      ch.advance();
      if (c == '\n' && ch.peek() == '\r') ch.advance();
    }
    while (ch.peek() == ' ') ch.advance();
    int next = ch.peek();
    if (next == ',') {
      ch.advance();
    } else if (next == '\r') {
      ch.advance();
      if (ch.peek() == '\n') ch.advance();
    }
    check_read_error(ch, number, site);
    FileItemValue item = parse_file_item(item_);
    if (item.overflow) fatal("Overflow", site);
    return item.value;
  }
  void check_read_error(FileChannel& ch, int number, Site site) {
    if (int error = ch.read_error())
      fatal(file_error_message(error, FileAction::transfer, names_[static_cast<std::size_t>(number)]),
            site);
  }

  void close_channel(int number, Site site) {
    if (!valid_channel(number)) return;
    FileChannel& ch = channel(number);
    if (int error = ch.close())
      fatal(file_error_message(error, FileAction::transfer, names_[static_cast<std::size_t>(number)]),
            site);
  }

  void close_all(Site site) {
    for (int number = 1; number <= 3; ++number) close_channel(number, site);
    if (printer_.is_open()) {
      if (int error = printer_.close()) fatal(printer_write_message(error), site);
    }
  }
  // At the very end nothing can be reported any more: keep what can be kept.
  void close_all_quietly() {
    for (auto& ch : channels_) ch.close();
    printer_.close();
  }

  // --- fatal error report ---------------------------------------------
  [[noreturn]] void fatal(std::string_view message, Site site) {
    if (in_fatal_) {
      close_all_quietly();
      throw ProgramExit{1};
    }
    in_fatal_ = true;
    try {
      screen_line_end();  // always written, also at the start of a line
      char address[16];
      std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(site.segment),
                    static_cast<unsigned>(site.offset));
      std::string name(program_name_);
      if (name.size() < 8) name.resize(8, ' ');
      std::string line(message);
      line += " in module ";
      line += name;
      line += " at address ";
      line += address;
      screen_chars(line);
      screen_line_end();
      screen_line_end();
      screen_chars("Hit any key to return to system");
      terminal_.flush();
      terminal_.wait_for_key();
      screen_line_end();
      terminal_.flush();
    } catch (const ScreenLost&) {
      // The report could not be shown; the files are still closed below.
    }
    close_all_quietly();
    throw ProgramExit{1};
  }

  [[noreturn]] void throw_screen_lost() { throw ScreenLost{}; }

  Terminal& terminal_;
  std::string program_name_;
  std::string_view screen_line_end_text_;
  int screen_column_ = 0;
  int screen_row_ = 1;
  int printer_column_ = 0;
  FileChannel printer_;
  std::array<FileChannel, 4> channels_;
  std::array<std::string, 4> names_;
  std::array<int, 5> channel_columns_{};
  std::string item_;
  std::string number_text_;
  bool in_fatal_ = false;
};

Console::Console(Terminal& terminal, std::string_view program_name)
    : impl_(std::make_unique<ConsoleImpl>(terminal, program_name)) {}
Console::~Console() = default;

void Console::print_text(Target to, std::string_view text) { impl_->fitted(to, text); }

void Console::print_number(Target to, double value, NumberKind kind) {
  std::string& text = impl_->number_text_;
  text.clear();
  append_free(text, value, kind);
  impl_->fitted(to, text);
}

void Console::print_with_template(Target to, std::string_view template_text,
                                  std::span<const double> values, NumberKind kind) {
  impl_->chars(to, format_template(template_text, values, kind));
}

void Console::print_number_lines(Target to, const float* values, std::int64_t count) {
  ConsoleImpl& c = *impl_;
  if (to.stream == Stream::screen && c.screen_column_ == 0) {
    // Every item fits on its empty line, so the lines can be laid out
    // without the fit rule and handed to the screen in large pieces.
    constexpr std::size_t kBlock = 1 << 15;
    constexpr std::size_t kLongestLineEnd = 2;  // "\r\n"
    constexpr std::size_t kLongestLine = kLongestFreeNumber + kLongestLineEnd;
    std::string& block = c.number_text_;
    block.resize(kBlock + kLongestLine);
    const std::string_view line_end = c.screen_line_end_text_;
    for (std::int64_t i = 0; i < count;) {
      char* const begin = block.data();
      char* p = begin;
      for (; i < count && static_cast<std::size_t>(p - begin) < kBlock; ++i) {
        p = write_free_number(p, values[i], NumberKind::single);
        p = std::copy(line_end.begin(), line_end.end(), p);
      }
      c.screen_raw(std::string_view(begin, static_cast<std::size_t>(p - begin)));
    }
    if (count > 0)
      c.screen_row_ = static_cast<int>(std::min<std::int64_t>(c.screen_row_ + count, kScreenRows));
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    print_number(to, values[i], NumberKind::single);
    end_line(to);
  }
}

void Console::tab_to(Target to, double column) { impl_->tab_to(to, column); }
void Console::end_line(Target to) { impl_->line_end(to); }
void Console::clear_screen() { impl_->clear_screen(); }
void Console::move_cursor(int row, int column) { impl_->move_cursor(row, column); }

double Console::ask_number(std::string_view prompt, bool question_mark, NumberKind kind) {
  for (;;) {
    NumberAnswer answer = parse_number_answer(impl_->read_answer(prompt, question_mark), kind);
    if (answer.status == AnswerStatus::accepted) return answer.value;
    impl_->refuse(answer.status == AnswerStatus::overflow);
  }
}

std::int16_t Console::ask_whole_number(std::string_view prompt, bool question_mark) {
  for (;;) {
    WholeAnswer answer = parse_whole_answer(impl_->read_answer(prompt, question_mark));
    if (answer.status == AnswerStatus::accepted) return answer.value;
    impl_->refuse(answer.status == AnswerStatus::overflow);
  }
}

std::string Console::ask_text(std::string_view prompt, bool question_mark) {
  for (;;) {
    TextAnswer answer = parse_text_answer(impl_->read_answer(prompt, question_mark));
    if (answer.accepted) return std::move(answer.text);
    impl_->refuse(false);
  }
}

std::string Console::ask_file_name(std::string_view prompt, bool question_mark) {
  for (;;) {
    impl_->terminal_.next_line_names_a_file();
    TextAnswer answer = parse_text_answer(impl_->read_answer(prompt, question_mark));
    if (answer.accepted) return std::move(answer.text);
    impl_->refuse(false);
  }
}

void Console::sampling_progress(std::int64_t current, std::int64_t total) {
  impl_->terminal_.sampling_progress(current, total);
}
void Console::sampling_ended() { impl_->terminal_.sampling_ended(); }

void Console::open_for_reading(int channel, const std::string& name, Site site) {
  impl_->open(channel, name, true, site);
}
void Console::open_for_writing(int channel, const std::string& name, Site site) {
  impl_->open(channel, name, false, site);
}
float Console::read_number(int channel, Site site) { return impl_->read_number(channel, site); }
void Console::close_channel(int channel, Site site) { impl_->close_channel(channel, site); }
bool Console::channel_open(int channel) const {
  return ConsoleImpl::valid_channel(channel) &&
         impl_->channels_[static_cast<std::size_t>(channel)].is_open();
}
void Console::close_all(Site site) { impl_->close_all(site); }
void Console::close_all_quietly() { impl_->close_all_quietly(); }
void Console::start_pause() {
  impl_->terminal_.flush();
  impl_->terminal_.start_pause();
}
bool Console::flush_screen() { return impl_->terminal_.flush(); }
void Console::fatal_error(std::string_view message, Site site) { impl_->fatal(message, site); }
int Console::screen_column() const { return impl_->screen_column_; }

}  // namespace wb
