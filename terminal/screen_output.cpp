#include "terminal/screen_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "channels/line_width.h"
#include "terminal/key_filter.h"
#include "terminal/signal_state.h"

namespace wb {

namespace {

constexpr std::size_t kScreenBufferLimit = 1 << 16;
// Room reserved for the screen text, so that an append seldom moves it: a
// block of whole lines (32 KiB at most) on top of a buffer just below its
// limit.
constexpr std::size_t kScreenBufferRoom = 2 * kScreenBufferLimit;

}  // namespace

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
  mark_busy();
  g_screen_pending = nullptr;
}

void ScreenBuffer::append(std::string_view bytes) {
  const bool moves = bytes_.size() + bytes.size() > bytes_.capacity();
  if (moves) mark_busy();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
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

// The compiler keeps the buffer's own stores between these two points,
// where a handler does not look at it (the variables alone are volatile).
void ScreenBuffer::mark_busy() {
  g_screen_busy = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ScreenBuffer::publish() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_screen_pending = bytes_.data();
  g_screen_pending_size = bytes_.size();
  g_screen_busy = 0;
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
  g_at_line_start = text_.empty() ? 1 : 0;
}

void CurrentLine::start() {
  text_.clear();
  g_at_line_start = 1;
}

}  // namespace wb
