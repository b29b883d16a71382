// The process's standard input and output as the workbench's terminal.

#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "console/terminal.h"

namespace wb {

namespace {

constexpr std::size_t kScreenBufferLimit = 1 << 16;
constexpr std::size_t kReadBlock = 4096;

// The terminal mode to put back when a signal ends the run during the
// single-key read.
struct termios g_saved_mode;
volatile std::sig_atomic_t g_mode_changed = 0;

// The screen text not yet written, for a signal that ends the run: shown
// unless the signal arrived while the buffer was being changed.
const char* volatile g_screen_pending = nullptr;
volatile std::size_t g_screen_pending_size = 0;
volatile std::sig_atomic_t g_screen_busy = 0;

extern "C" void end_on_signal(int signal_number) {
  if (g_mode_changed) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  if (!g_screen_busy && g_screen_pending != nullptr) {
    const char* data = g_screen_pending;
    std::size_t size = g_screen_pending_size;
    while (size > 0) {
      ssize_t n = ::write(STDOUT_FILENO, data, size);
      if (n <= 0) break;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
  }
  // Every completed line of every file has already been handed to the
  // system, so nothing is lost by leaving at once.
  ::_exit(128 + signal_number);
}

void sleep_seconds(double seconds) {
  struct timespec pause {};
  pause.tv_sec = static_cast<time_t>(seconds);
  pause.tv_nsec = static_cast<long>((seconds - static_cast<double>(pause.tv_sec)) * 1e9);
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

class StdioTerminal final : public Terminal {
 public:
  StdioTerminal()
      : output_is_terminal_(::isatty(STDOUT_FILENO) == 1),
        input_is_terminal_(::isatty(STDIN_FILENO) == 1) {
    struct sigaction action {};
    action.sa_handler = end_on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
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
    g_screen_busy = 1;
    g_screen_pending = nullptr;
  }

  Rendering rendering() const override {
    return output_is_terminal_ ? Rendering::terminal : Rendering::stream;
  }
  bool echoes_answers() const override { return !input_is_terminal_; }

  bool write(std::string_view bytes) override {
    if (failed_) return false;
    g_screen_busy = 1;
    buffer_.append(bytes);
    publish();
    if (buffer_.size() >= kScreenBufferLimit) return flush();
    return true;
  }

  bool flush() override {
    if (failed_) return false;
    g_screen_busy = 1;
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

  bool read_line(std::string& line) override {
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
      if (c == '\n') return true;
      // Only the first 255 characters count; keep a margin for a final CR.
      if (line.size() < 4096) line.push_back(c);
    }
  }

  void publish() {
    g_screen_pending = buffer_.data();
    g_screen_pending_size = buffer_.size();
    g_screen_busy = 0;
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
    g_saved_mode = mode;
    g_mode_changed = 1;
    struct termios single_key = mode;
    single_key.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    single_key.c_cc[VMIN] = 1;
    single_key.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &single_key);
    char key;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    g_mode_changed = 0;
  }

 private:
  bool output_is_terminal_;
  bool input_is_terminal_;
  bool failed_ = false;
  std::string buffer_;
  std::string input_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<Terminal> make_stdio_terminal() { return std::make_unique<StdioTerminal>(); }

}  // namespace wb
