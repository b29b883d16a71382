#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

// The progress of a sampling loop at sampling `current` of `total`, after
// `elapsed` seconds, e.g. "sampling 4711 of 10000   0:12 elapsed, about 0:13 left".
// The time left is estimated from the samplings finished so far.
std::string sampling_status_text(std::int64_t current, std::int64_t total, double elapsed);

// m:ss, or h:mm:ss from an hour on.
std::string clock_text(double seconds);

// A sampling loop's progress on the status row (the terminal's last): from
// a second after the loop starts, at most four times a second, erased after
// the loop.
class SamplingStatusRow {
 public:
  // The bytes that show the progress at sampling `current` of `total` on
  // row `row`; empty when none are due (sampling 1 starts the loop's clock).
  std::string progress(std::int64_t current, std::int64_t total, int row);
  // The bytes that show the progress again on row `row` (after the
  // terminal changed its size), empty when it shows nothing.
  std::string shown_again(int row) const;
  // The loop has ended: the bytes that erase the row, empty when it shows
  // nothing.
  std::string ended(int row);

 private:
  bool loop_running_ = false;
  std::string shown_;  // the text on the row, empty when none
  double loop_start_ = 0;
  double next_status_ = 0;
};

}  // namespace wb
