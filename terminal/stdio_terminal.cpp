// The process's standard input and output as the workbench's terminal: the
// screen text and its region (screen_output), the modes (terminal_modes),
// the signals (terminal_signals), the lines read without an editor
// (input_lines) and the status row (status_line), put together here.

#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "channels/line_width.h"
#include "signals/signal_state.h"
#include "terminal/input_lines.h"
#include "terminal/line_editor.h"
#include "terminal/screen_output.h"
#include "terminal/status_line.h"
#include "terminal/terminal.h"
#include "terminal/terminal_modes.h"
#include "terminal/terminal_signals.h"

namespace wb {

namespace {

void sleep_seconds(double seconds) {
  struct timespec pause {};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool is_regular_file(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

bool in_foreground() { return ::tcgetpgrp(STDOUT_FILENO) == ::getpgrp(); }

class StdioTerminal final : public Terminal {
 public:
  StdioTerminal(std::string_view program, LineEditorFactory make_editor)
      : output_is_terminal_(::isatty(STDOUT_FILENO) == 1),
        output_is_regular_file_(is_regular_file(STDOUT_FILENO)),
        input_is_terminal_(::isatty(STDIN_FILENO) == 1) {
    if (input_is_terminal_ && !keep_original_mode()) input_is_terminal_ = false;
    if (output_is_terminal_) {
      g_signal_state.terminal.output_is_terminal.store(true, std::memory_order_release);
      take_region(terminal_rows());
    }
    if (input_is_terminal_ && output_is_terminal_ && make_editor != nullptr)
      editor_ = make_editor(program);
    if (editor_) {
      // Between questions keys typed ahead are not shown by the terminal;
      // the editor shows them once, when it reads them.
      program_mode_ = original_mode();
      program_mode_.c_lflag &= static_cast<tcflag_t>(~ECHO);
      set_terminal_mode(program_mode_);
    }
    install_terminal_signals(input_is_terminal_ || output_is_terminal_, output_is_terminal_);
  }
  ~StdioTerminal() override {
    flush();
    leave_screen();
  }

  Rendering rendering() const override {
    return output_is_terminal_ ? Rendering::terminal : Rendering::stream;
  }
  bool echoes_answers() const override { return !input_is_terminal_; }
  bool shows_standard_error() const override {
    return output_is_terminal_ && ::isatty(STDERR_FILENO) == 1;
  }

  bool write(std::string_view bytes) override {
    if (failed_) return false;
    if (output_is_terminal_) {
      take_screen_again();
      current_line_.follow(bytes);
    }
    return append(bytes);
  }

  bool flush() override {
    if (failed_) return false;
    if (output_is_terminal_) take_screen_again();
    if (output_is_regular_file_) {
      // A file's write does not wait on a reader, so the ending signals can
      // wait for it: one arriving meanwhile finds the text written and the
      // buffer empty, and nothing is lost or written twice.
      EndingSignalsBlocked blocked;
      return write_out();
    }
    // A terminal or a pipe can keep a write waiting as long as its reader
    // does, and a signal must still end the run then.
    ScreenBuffer::withdraw();
    return write_out();
  }

  bool read_line(std::string& line) override {
    if (editor_) return read_edited_line(line);
    bool line_end = false;
    bool got = input_.read_line(line, line_end);
    if (line_end && input_is_terminal_) current_line_.start();  // the terminal echoed the Enter
    return got;
  }

  void start_pause() override {
    if (output_is_terminal_) sleep_seconds(1.0);
  }

  void wait_for_key() override {
    if (!input_is_terminal_) return;
    flush();
    sleep_seconds(0.3);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    struct termios mode {};
    if (::tcgetattr(STDIN_FILENO, &mode) != 0) return;
    struct termios single_key = mode;
    single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    set_terminal_mode(single_key);
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    set_terminal_mode(mode);
  }

  void next_line_names_a_file() override { file_name_next_ = true; }

  void sampling_progress(std::int64_t current, std::int64_t total) override {
    if (!output_is_terminal_ || failed_) return;
    const bool taken_again = take_screen_again();
    std::string status =
        region_rows_ != 0 ? status_row_.progress(current, total, region_rows_) : "";
    if (status.empty() && !taken_again) return;
    append(status);
    flush();
  }

  void sampling_ended() override {
    if (!output_is_terminal_ || failed_) return;
    take_screen_again();
    std::string erase = status_row_.ended(region_rows_);
    if (erase.empty() || region_rows_ == 0) return;
    append(erase);
    flush();
  }

 private:
  bool append(std::string_view bytes) {
    screen_.append(bytes);
    if (screen_.full()) return flush();
    return true;
  }

  bool write_out() {
    if (screen_.write_out()) return true;
    failed_ = true;
    return false;
  }

  // Rows 1..rows-1 scroll from here on, the cursor inside them; a terminal
  // too small for a status row scrolls whole. The bytes go before the text
  // not yet written: they belong where the cursor is now.
  void take_region(int rows) {
    std::string bytes;
    if (rows >= kFewestRegionRows) {
      bytes = take_region_text(rows);
      // After a change of size the status line follows the last row.
      bytes += status_row_.shown_again(rows);
    } else if (region_rows_ != 0) {
      char text[kLeaveRegionSize];
      bytes.assign(text, leave_region_text(region_rows_, text));
    }
    region_rows_ = rows >= kFewestRegionRows ? rows : 0;
    g_signal_state.terminal.region_rows.store(region_rows_, std::memory_order_release);
    if (!bytes.empty()) screen_.prepend(bytes);
  }

  // After a stop or a change of size, once the program is in the
  // foreground: returns whether the screen was taken again.
  bool take_screen_again() {
    ScreenChanges& changes = g_signal_state.changes;
    if (!changes.retake.load(std::memory_order_acquire) || !in_foreground()) return false;
    changes.retake.store(false, std::memory_order_relaxed);
    take_region(terminal_rows());
    return true;
  }

  bool read_edited_line(std::string& line) {
    bool names_a_file = file_name_next_;
    file_name_next_ = false;
    if (current_line_.text().size() >= kLineWidth) {
      // The line is full: what is typed starts on the next one, as the
      // terminal's own wrap would place it.
      write("\r\n");
      flush();
    }
    std::string shown = current_line_.text();
    // The editor starts from the terminal's own mode, echo included.
    set_terminal_mode(original_mode());
    bool got = editor_->read_line(line, shown, names_a_file);
    set_terminal_mode(program_mode_);
    if (!got) {
      // The end of input (Ctrl-D) ends the line as Enter would.
      write("\r\n");
      flush();
    }
    current_line_.start();
    return got;
  }

  void leave_screen() {
    if (output_is_terminal_ && !failed_) {
      if (!current_line_.text().empty()) write_literal("\r\n");
      if (region_rows_ != 0) {
        char text[kLeaveRegionSize];
        write_to_screen(text, leave_region_text(region_rows_, text));
      }
    }
    region_rows_ = 0;
    g_signal_state.terminal.region_rows.store(0, std::memory_order_release);
    g_signal_state.terminal.at_line_start.store(true, std::memory_order_release);
    restore_original_mode();
  }

  bool output_is_terminal_;
  bool output_is_regular_file_;
  bool input_is_terminal_;
  bool failed_ = false;
  int region_rows_ = 0;  // R while rows 1..R-1 scroll, 0 without a region
  InputLines input_;

  std::unique_ptr<LineEditor> editor_;
  struct termios program_mode_ {};
  bool file_name_next_ = false;
  CurrentLine current_line_;
  SamplingStatusRow status_row_;
  // Last, so that it is the first member to go: the handlers stop looking
  // at the screen text before anything else of the terminal is gone.
  ScreenBuffer screen_;
};

}  // namespace

std::unique_ptr<Terminal> make_stdio_terminal(std::string_view program,
                                              LineEditorFactory make_editor) {
  return std::make_unique<StdioTerminal>(program, make_editor);
}

}  // namespace wb
