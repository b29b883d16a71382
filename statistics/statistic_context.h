#pragma once

// Shared by the statistic handlers: the dispatch they store into, the view
// of the sample they compute over, and the stamps that say which sample a
// StatScratch value describes.

#include <cstdint>
#include <limits>

#include "run/state.h"

namespace wb {

// One dispatch of a statistic. Every step of it (a handler run as the first
// step of another) stores into the ResultTable entry of the code being
// dispatched, and the outer handler stores last, so one dispatch changes
// exactly one entry.
struct Dispatch {
  State& state;
  int code;  // the rounded code at the dispatched choice position

  void store(long double value) const { state.results.store(code, value); }
};

// The dispatch for the choice position the driver is at.
Dispatch current_dispatch(State& state);

// The sample as the statistics see it. N may be non-whole: sums run over
// floor(N) values, divisors use N as it is, and positions are rounded to
// the nearest integer (halves to even); the sample occupies X(1..round(N)),
// and nothing when N is below 1. The view only reads; a handler that
// writes the buffer or N opens a SampleChange (State::change_sample).
struct SampleView {
  const float* x = nullptr;  // x[p] is X(p)
  long double n = 0;         // N, for divisors
  std::int64_t count = 0;    // values a sum runs over
  std::int64_t last = 0;     // last position of the sample

  // X(position) with the position rounded; NaN outside the sample. The
  // median and hinges read through it.
  float at(long double position) const;
  // An order statistic: NaN also where the rounded position passes N as
  // the number it is (with N = 3.5, position 4 holds no value of this
  // sample although the sort covers it).
  float order_statistic(long double position) const;
};

// Makes X(1..round(N)) addressable and returns the view. A sample size
// that cannot be held raises std::bad_alloc.
SampleView view_sample(State& state);

inline void stamp_current(const State& state, ScratchStamp& stamp) {
  stamp = {state.sample.serial(), state.run.sample_size};
}

// Whether a stamped value was computed from the sample as it now stands
// (the same acquisition and the same N; the order does not matter).
inline bool describes_current_sample(const State& state, const ScratchStamp& stamp) {
  return stamp.sample_serial == state.sample.serial() &&
         stamp.sample_size == state.run.sample_size;
}

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace wb
