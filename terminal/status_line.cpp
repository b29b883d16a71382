/*
 * Builds the bytes that show a sampling loop's progress on one screen row, and leaves writing them
 * to the caller. The call for sampling 1 starts the clock; later calls return text only when the
 * next due time has passed. The text last shown is kept, so that it can be drawn again or erased.
 */
#include "terminal/status_line.h"

#include <time.h>

#include <cmath>
#include <cstdio>

#include "channels/line_width.h"

namespace wb {

namespace {

constexpr double kStatusDelay = 1.0;
constexpr double kStatusInterval = 0.25;

double monotonic_seconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The text on row `row`, the cursor saved and restored around it.
std::string on_row(int row, std::string_view text) {
  std::string bytes = "\x1b"
                      "7"
                      "\x1b[" +
                      std::to_string(row) + ";1H";
  bytes += text;
  // Erasing to the row's end removes the tail of a longer text shown before.
  bytes += "\x1b[K\x1b"
           "8";
  return bytes;
}

}  // namespace

// Fractions are cut off: 59.9 gives 0:59, and 3725 gives 1:02:05. The negated test below also
// turns a NaN into 0.
std::string clock_text(double seconds) {
  // Beyond about 30 years the figure means nothing; keep the conversion safe.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds > 1e9) seconds = 1e9;
  auto whole = static_cast<long long>(seconds);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

std::string sampling_status_text(std::int64_t current, std::int64_t total, double elapsed) {
  char text[128];
  std::snprintf(text, sizeof text, "sampling %lld of %lld   %s elapsed",
                static_cast<long long>(current), static_cast<long long>(total),
                clock_text(elapsed).c_str());
  std::string status = text;
  std::int64_t finished = current - 1;
  // Sampling `current` is still running, so it does not count: at 4711 of 10000 after 12 s, 12 /
  // 4710 * 5290 is about 13 s left. At sampling 1 there is nothing to divide by.
  if (finished > 0 && total >= finished) {
    double left = elapsed / static_cast<double>(finished) * static_cast<double>(total - finished);
    status += ", about ";
    status += clock_text(std::round(left));
    status += " left";
  }
  return status;
}

std::string SamplingStatusRow::progress(std::int64_t current, std::int64_t total, int row) {
  double now = monotonic_seconds();
  if (!loop_running_ || current <= 1) {
    loop_running_ = true;
    loop_start_ = now;
    next_status_ = now + kStatusDelay;
    return {};
  }
  if (now < next_status_) return {};
  // Counted from now, so a slow sampling is not followed by a burst of updates.
  next_status_ = now + kStatusInterval;
  shown_ = sampling_status_text(current, total, now - loop_start_);
  if (shown_.size() > kLineWidth - 1) shown_.resize(kLineWidth - 1);
  return on_row(row, shown_);
}

std::string SamplingStatusRow::shown_again(int row) const {
  return shown_.empty() ? std::string() : on_row(row, shown_);
}

std::string SamplingStatusRow::ended(int row) {
  loop_running_ = false;
  if (shown_.empty()) return {};
  shown_.clear();
  return on_row(row, "");
}

}  // namespace wb
