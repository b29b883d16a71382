#include "terminal/screen_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "channels/line_width.h"
#include "signals/signal_state.h"
#include "terminal/key_filter.h"

namespace wb {

namespace {

constexpr std::size_t kScreenBufferLimit = 1 << 16;
// Room reserved for the screen text, so that an append seldom moves it: a
// block of whole lines (32 KiB at most) on top of a buffer just below its
// limit.
constexpr std::size_t kScreenBufferRoom = 2 * kScreenBufferLimit;

constexpr char kSaveCursor[] = "\x1b"
                               "7";
constexpr char kRestoreCursor[] = "\x1b"
                                  "8";

ScreenText& published() { return g_signal_state.screen; }

// Appends `text` to out[length..], async-signal-safe.
std::size_t put(char* out, std::size_t length, const char* text) {
  while (*text != '\0') out[length++] = *text++;
  return length;
}
std::size_t put_number(char* out, std::size_t length, int value) {
  char digits[12];
  std::size_t count = 0;
  auto rest = static_cast<unsigned>(value < 0 ? 0 : value);
  do {
    digits[count++] = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (count > 0) out[length++] = digits[--count];
  return length;
}

}  // namespace

std::string set_region_text(int rows) {
  std::string text = kSaveCursor;
  text += "\x1b[1;" + std::to_string(rows - 1) + "r";
  text += kRestoreCursor;
  return text;
}

std::string take_region_text(int rows) {
  std::string text = kSaveCursor;
  text += "\x1b[r";
  text += kRestoreCursor;
  // A line feed scrolls the whole screen when the cursor is on the last
  // row, and the cursor goes back up to its line.
  text += "\n\x1b[A";
  text += kSaveCursor;
  text += "\n\r\x1b[J";
  text += kRestoreCursor;
  return text + set_region_text(rows);
}

std::size_t leave_region_text(int rows, char* text) {
  if (const int now = terminal_rows(); now >= kFewestRegionRows) rows = now;
  std::size_t length = put(text, 0, kSaveCursor);
  length = put(text, length, "\x1b[");
  length = put_number(text, length, rows);
  length = put(text, length, ";1H\x1b[2K\x1b[r");
  return put(text, length, kRestoreCursor);
}

int terminal_rows() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

void write_to_screen(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

ScreenBuffer::ScreenBuffer() { bytes_.reserve(kScreenBufferRoom); }

ScreenBuffer::~ScreenBuffer() {
  withdraw();
  published().data.store(nullptr, std::memory_order_release);
  published().size.store(0, std::memory_order_release);
}

void ScreenBuffer::append(std::string_view bytes) {
  if (bytes_.size() + bytes.size() > bytes_.capacity()) withdraw();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  publish();
}

void ScreenBuffer::prepend(std::string_view bytes) {
  withdraw();
  bytes_.insert(bytes_.begin(), bytes.begin(), bytes.end());
  publish();
}

bool ScreenBuffer::full() const { return bytes_.size() >= kScreenBufferLimit; }

bool ScreenBuffer::write_out() {
  std::size_t done = 0;
  while (done < bytes_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes_.data() + done, bytes_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      bytes_.clear();
      publish();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes_.clear();
  publish();
  return true;
}

void ScreenBuffer::withdraw() { published().withdrawn.store(true, std::memory_order_release); }

// Within the room the data pointer stays; a handler between the two stores
// writes the text published before, a beginning of the new.
void ScreenBuffer::publish() {
  published().data.store(bytes_.data(), std::memory_order_release);
  published().size.store(bytes_.size(), std::memory_order_release);
  published().withdrawn.store(false, std::memory_order_release);
}

void CurrentLine::follow(std::string_view bytes) {
  std::size_t end = bytes.rfind('\n');
  if (end != std::string_view::npos) {
    text_.assign(bytes.substr(end + 1));
  } else {
    text_.append(bytes);
  }
  std::size_t escape = text_.rfind('\x1b');
  if (escape != std::string::npos) {
    std::size_t last = escape + 1;
    if (last < text_.size() && text_[last] == '[') {
      ++last;
      while (last < text_.size() &&
             !is_sequence_final_byte(static_cast<unsigned char>(text_[last])))
        ++last;
    }
    text_.erase(0, last + 1 < text_.size() ? last + 1 : text_.size());
  }
  // The console ends every line by column 80; this only bounds the text.
  if (text_.size() > 2 * kLineWidth) text_.erase(0, text_.size() - 2 * kLineWidth);
  g_signal_state.terminal.at_line_start.store(text_.empty(), std::memory_order_release);
}

void CurrentLine::start() {
  text_.clear();
  g_signal_state.terminal.at_line_start.store(true, std::memory_order_release);
}

}  // namespace wb
