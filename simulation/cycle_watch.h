#pragma once

// Brent's cycle test on a stream of states, the test the generators run on
// a pass and on every value that could go on forever.
//
// The state is kept at the start and again after each draw whose number is
// a power of two (1, 2, 4, ...); the test fires at the first draw whose new
// state equals the state kept. A deterministic stream that has come back to
// a state repeats from there for ever, and the test sees it by draw 2^k + L
// (L the cycle's length, 2^k the first power of two at least the tail and
// L), at one comparison per draw and without a record of the states met.

#include <bit>
#include <cstdint>

namespace wb {

template <class State>
class CycleWatch {
 public:
  CycleWatch() = default;
  explicit CycleWatch(const State& start) { restart(start); }

  void restart(const State& start) {
    kept_ = start;
    draws_ = 0;
    keep_at_ = 1;
  }

  // After each draw, with the state the draw left: true when it is the
  // state kept, so the stream has come back to where it was.
  bool comes_back(const State& state) {
    const bool back = state == kept_;
    if (++draws_ == keep_at_) {
      kept_ = state;
      keep_at_ *= 2;
    }
    return back;
  }

  std::uint64_t draws() const { return draws_; }
  // At the draw that came back: the length of the cycle, the draws since
  // the state was last kept before it (at the largest power of two below).
  std::uint64_t cycle_length() const { return draws_ - std::bit_floor(draws_ - 1); }

 private:
  State kept_{};
  std::uint64_t draws_ = 0;
  std::uint64_t keep_at_ = 1;
};

// A cycle of the stream found by a value that could not end: a state on it
// (where the stream stood when it was found) and its smallest uniform.
struct KnownCycle {
  bool known = false;
  std::uint64_t state_on_cycle = 0;
  double smallest = 0;
};

}  // namespace wb
