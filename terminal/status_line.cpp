#include "terminal/status_line.h"

#include <cmath>
#include <cstdio>

namespace wb {

std::string clock_text(double seconds) {
  // Beyond about 30 years the figure means nothing; keep the conversion safe.
  if (!(seconds >= 0)) seconds = 0;
  if (seconds > 1e9) seconds = 1e9;
  auto whole = static_cast<long long>(seconds);
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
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
  if (finished > 0 && total >= finished) {
    double left = elapsed / static_cast<double>(finished) * static_cast<double>(total - finished);
    status += ", about ";
    status += clock_text(std::round(left));
    status += " left";
  }
  return status;
}

}  // namespace wb
