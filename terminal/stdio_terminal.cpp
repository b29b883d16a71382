// The process's standard input and output as the workbench's terminal.

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "channels/held_lines.h"
#include "channels/line_width.h"
#include "terminal/key_filter.h"
#include "terminal/line_editor.h"
#include "terminal/status_line.h"
#include "terminal/terminal.h"

namespace wb {

namespace {

constexpr std::size_t kScreenBufferLimit = 1 << 16;
// Room reserved for the screen text, so that an append seldom moves it: a
// block of whole lines (32 KiB at most) on top of a buffer just below its
// limit.
constexpr std::size_t kScreenBufferRoom = 2 * kScreenBufferLimit;
constexpr std::size_t kReadBlock = 4096;
// An answer keeps its first 255 characters; a line is read into this many,
// with room for a final CR, and the rest is dropped.
constexpr std::size_t kLongestLineRead = 4096;
// Rows 1..24 scroll; row 25 is kept for the status line.
constexpr int kRowsNeeded = 25;
constexpr double kStatusDelay = 1.0;
constexpr double kStatusInterval = 0.25;

constexpr char kSetRegion[] = "\x1b" "7" "\x1b[1;24r" "\x1b" "8";
// Erase row 25 and give the whole screen back to scrolling, the cursor
// staying where the dialogue left it (resetting the region homes it).
constexpr char kLeaveRegion[] = "\x1b" "7" "\x1b[25;1H\x1b[2K\x1b[r" "\x1b" "8";
constexpr char kEraseStatus[] = "\x1b" "7" "\x1b[25;1H\x1b[2K" "\x1b" "8";

// What a signal handler needs; written by the terminal, read by handlers.
volatile std::sig_atomic_t g_stdin_terminal = 0;
volatile std::sig_atomic_t g_stdout_terminal = 0;
volatile std::sig_atomic_t g_region_active = 0;
volatile std::sig_atomic_t g_at_line_start = 1;
// The mode the terminal had at start, put back on every way out.
struct termios g_original_mode;
// The mode of the moment (a question's), put back after a stop; two slots
// so a handler never reads one being written.
struct termios g_current_modes[2];
volatile std::sig_atomic_t g_current_slot = 0;
volatile std::sig_atomic_t g_have_current_mode = 0;
volatile std::sig_atomic_t g_continues = 0;

// The screen text not yet written, for a signal that ends the run: shown
// unless the signal arrived while the buffer was being changed.
const char* volatile g_screen_pending = nullptr;
volatile std::size_t g_screen_pending_size = 0;
volatile std::sig_atomic_t g_screen_busy = 0;

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}
template <std::size_t n>
void write_literal(const char (&text)[n]) {
  write_all(text, n - 1);
}

void restore_original_mode() {
  if (g_stdin_terminal) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_original_mode);
}

bool in_foreground() {
  int fd = g_stdin_terminal ? STDIN_FILENO : STDOUT_FILENO;
  return ::tcgetpgrp(fd) == ::getpgrp();
}

extern "C" void end_on_signal(int signal_number) {
  // The whole lines a file still holds, before anything else.
  write_held_lines();
  // After a hang-up the terminal is gone: nothing more is written to it.
  bool terminal_gone = signal_number == SIGHUP;
  bool screen_takes_text = !(terminal_gone && g_stdout_terminal);
  if (screen_takes_text && !g_screen_busy && g_screen_pending != nullptr)
    write_all(g_screen_pending, g_screen_pending_size);
  if (!terminal_gone && g_stdout_terminal) {
    if (!g_at_line_start) write_literal("\r\n");
    if (g_region_active) write_literal(kLeaveRegion);
  }
  restore_original_mode();
  // Every other completed line of every file has already been handed to
  // the system, so nothing is lost by leaving at once.
  ::_exit(128 + signal_number);
}

// Ctrl-Z: the shell gets its screen and mode back while the program stops.
extern "C" void stop_on_signal(int) {
  int saved_errno = errno;
  if (g_stdout_terminal && g_region_active) write_literal(kLeaveRegion);
  restore_original_mode();
  struct sigaction stop {}, ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTSTP, &stop, &ours);
  ::kill(::getpid(), SIGTSTP);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);  // stops here until SIGCONT
  ::sigprocmask(SIG_BLOCK, &unblock, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

// `fg`: the region and the mode of the question being asked come back.
extern "C" void continue_on_signal(int) {
  int saved_errno = errno;
  g_continues = g_continues + 1;
  if (in_foreground()) {
    if (g_stdout_terminal && g_region_active) write_literal(kSetRegion);
    if (g_stdin_terminal && g_have_current_mode)
      ::tcsetattr(STDIN_FILENO, TCSANOW, &g_current_modes[g_current_slot]);
  }
  errno = saved_errno;
}

void set_current_mode(const struct termios& mode) {
  int next = 1 - g_current_slot;
  g_current_modes[next] = mode;
  g_current_slot = next;
  g_have_current_mode = 1;
}

void install(int signal_number, void (*handler)(int), bool unless_ignored) {
  struct sigaction action {}, old {};
  if (unless_ignored && ::sigaction(signal_number, nullptr, &old) == 0 &&
      old.sa_handler == SIG_IGN)
    return;  // e.g. SIGHUP under nohup
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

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

double monotonic_seconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class StdioTerminal final : public Terminal {
 public:
  StdioTerminal(std::string_view program, LineEditorFactory make_editor)
      : output_is_terminal_(::isatty(STDOUT_FILENO) == 1),
        output_is_regular_file_(is_regular_file(STDOUT_FILENO)),
        input_is_terminal_(::isatty(STDIN_FILENO) == 1) {
    buffer_.reserve(kScreenBufferRoom);
    if (input_is_terminal_ && ::tcgetattr(STDIN_FILENO, &g_original_mode) == 0) {
      g_stdin_terminal = 1;
      set_current_mode(g_original_mode);
    } else {
      input_is_terminal_ = false;
    }
    if (output_is_terminal_) {
      g_stdout_terminal = 1;
      struct winsize size {};
      if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row >= kRowsNeeded) {
        region_active_ = true;
        append_bytes("\x1b[1;24r");
        g_region_active = 1;
      }
    }
    if (input_is_terminal_ && output_is_terminal_ && make_editor != nullptr)
      editor_ = make_editor(program);
    if (editor_) {
      // Between questions keys typed ahead are not shown by the terminal;
      // the editor shows them once, when it reads them.
      program_mode_ = g_original_mode;
      program_mode_.c_lflag &= static_cast<tcflag_t>(~ECHO);
      set_mode(program_mode_);
    }
    install(SIGINT, end_on_signal, false);
    install(SIGTERM, end_on_signal, false);
    install(SIGQUIT, end_on_signal, false);
    install(SIGHUP, end_on_signal, true);
    if (input_is_terminal_ || output_is_terminal_) {
      install(SIGTSTP, stop_on_signal, true);
      install(SIGCONT, continue_on_signal, false);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // Beyond the file size limit a write fails with EFBIG and is reported
    // like any write failure, instead of the signal killing the run.
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
  ~StdioTerminal() override {
    flush();
    leave_screen();
    mark_screen_busy();
    g_screen_pending = nullptr;
  }

  Rendering rendering() const override {
    return output_is_terminal_ ? Rendering::terminal : Rendering::stream;
  }
  bool echoes_answers() const override { return !input_is_terminal_; }

  bool write(std::string_view bytes) override {
    if (failed_) return false;
    if (output_is_terminal_) follow_line(bytes);
    return append(bytes);
  }

  bool flush() override {
    if (failed_) return false;
    if (output_is_regular_file_) {
      // A file's write does not wait on a reader, so the ending signals can
      // wait for it: one arriving meanwhile finds the text written and the
      // buffer empty, and nothing is lost or written twice.
      EndingSignalsBlocked blocked;
      return write_buffer();
    }
    // A terminal or a pipe can keep a write waiting as long as its reader
    // does, and a signal must still end the run then.
    mark_screen_busy();
    return write_buffer();
  }

  bool read_line(std::string& line) override {
    if (editor_) return read_edited_line(line);
    line.clear();
    for (;;) {
      if (position_ == filled_) {
        if (ended_) return !line.empty();
        input_.resize(kReadBlock);
        ssize_t n = ::read(STDIN_FILENO, input_.data(), input_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ended_ = true;
          return !line.empty();  // a last line without a line end is an answer
        }
        filled_ = static_cast<std::size_t>(n);
        position_ = 0;
      }
      char c = input_[position_++];
      if (c == '\n') {
        if (input_is_terminal_) at_line_start();  // the terminal echoed the Enter
        return true;
      }
      if (line.size() < kLongestLineRead) line.push_back(c);
    }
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
    set_mode(single_key);
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    set_mode(mode);
  }

  void next_line_names_a_file() override { file_name_next_ = true; }

  void sampling_progress(std::int64_t current, std::int64_t total) override {
    if (!region_active_ || failed_) return;
    double now = monotonic_seconds();
    if (!loop_running_ || current <= 1) {
      loop_running_ = true;
      loop_start_ = now;
      next_status_ = now + kStatusDelay;
      return;
    }
    if (now < next_status_) return;
    next_status_ = now + kStatusInterval;
    std::string text = sampling_status_text(current, total, now - loop_start_);
    if (text.size() > kLineWidth - 1) text.resize(kLineWidth - 1);
    std::string status = "\x1b" "7" "\x1b[25;1H";
    status += text;
    status += "\x1b[K\x1b" "8";
    append(status);
    status_shown_ = true;
    flush();
  }

  void sampling_ended() override {
    loop_running_ = false;
    if (!status_shown_) return;
    status_shown_ = false;
    append(kEraseStatus);
    flush();
  }

 private:
  bool append(std::string_view bytes) {
    append_bytes(bytes);
    if (buffer_.size() >= kScreenBufferLimit) return flush();
    return true;
  }

  // Within the room reserved the text already published stays where it is
  // and as it is, so a signal meanwhile writes it out; only a move of the
  // buffer makes the handler leave it.
  void append_bytes(std::string_view bytes) {
    const bool moves = buffer_.size() + bytes.size() > buffer_.capacity();
    if (moves) mark_screen_busy();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    publish();
  }

  bool write_buffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed_ = true;
        buffer_.clear();
        publish();
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    publish();
    return true;
  }

  // The compiler keeps the buffer's own stores between these two points,
  // where a handler does not look at it (the variables alone are volatile).
  static void mark_screen_busy() {
    g_screen_busy = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  void publish() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_screen_pending = buffer_.data();
    g_screen_pending_size = buffer_.size();
    g_screen_busy = 0;
  }

  // Keeps the text of the screen's current line: what follows the last
  // line end and the last escape sequence (a clear or a cursor move).
  void follow_line(std::string_view bytes) {
    std::size_t end = bytes.rfind('\n');
    if (end != std::string_view::npos) {
      line_text_.assign(bytes.substr(end + 1));
    } else {
      line_text_.append(bytes);
    }
    std::size_t escape = line_text_.rfind('\x1b');
    if (escape != std::string::npos) {
      std::size_t last = escape + 1;
      if (last < line_text_.size() && line_text_[last] == '[') {
        ++last;
        while (last < line_text_.size() &&
               !is_sequence_final_byte(static_cast<unsigned char>(line_text_[last])))
          ++last;
      }
      line_text_.erase(0, last + 1 < line_text_.size() ? last + 1 : line_text_.size());
    }
    // The console ends every line by column 80; this only bounds the text.
    if (line_text_.size() > 2 * kLineWidth) line_text_.erase(0, line_text_.size() - 2 * kLineWidth);
    g_at_line_start = line_text_.empty() ? 1 : 0;
  }

  void at_line_start() {
    line_text_.clear();
    g_at_line_start = 1;
  }

  void set_mode(const struct termios& mode) {
    set_current_mode(mode);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  }

  bool read_edited_line(std::string& line) {
    bool names_a_file = file_name_next_;
    file_name_next_ = false;
    if (line_text_.size() >= kLineWidth) {
      // The line is full: what is typed starts on the next one, as the
      // terminal's own wrap would place it.
      write("\r\n");
      flush();
    }
    std::string shown = line_text_;
    // The editor starts from the terminal's own mode, echo included.
    set_mode(g_original_mode);
    bool got = editor_->read_line(line, shown, names_a_file);
    set_mode(program_mode_);
    if (!got) {
      // The end of input (Ctrl-D) ends the line as Enter would.
      write("\r\n");
      flush();
    }
    at_line_start();
    return got;
  }

  void leave_screen() {
    if (output_is_terminal_ && !failed_) {
      if (!line_text_.empty()) write_literal("\r\n");
      if (region_active_) write_literal(kLeaveRegion);
    }
    g_region_active = 0;
    g_at_line_start = 1;
    restore_original_mode();
  }

  bool output_is_terminal_;
  bool output_is_regular_file_;
  bool input_is_terminal_;
  bool failed_ = false;
  bool region_active_ = false;
  std::vector<char> buffer_;  // a vector: appends within its room never move it
  std::string input_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;

  std::unique_ptr<LineEditor> editor_;
  struct termios program_mode_ {};
  bool file_name_next_ = false;
  std::string line_text_;

  bool loop_running_ = false;
  bool status_shown_ = false;
  double loop_start_ = 0;
  double next_status_ = 0;
};

}  // namespace

void remember_terminal_mode() {
  struct termios mode {};
  if (g_stdin_terminal && ::tcgetattr(STDIN_FILENO, &mode) == 0) set_current_mode(mode);
}

std::uint64_t continue_count() { return static_cast<std::uint64_t>(g_continues); }

std::unique_ptr<Terminal> make_stdio_terminal(std::string_view program,
                                              LineEditorFactory make_editor) {
  return std::make_unique<StdioTerminal>(program, make_editor);
}

}  // namespace wb
