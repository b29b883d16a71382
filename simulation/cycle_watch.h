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

#include <cstdint>

namespace wb {

template <class State>
class CycleWatch {
 public:
  CycleWatch() = default;
  explicit CycleWatch(const State& start) { restart(start); }

  void restart(const State& start) {
    kept_ = start;
    kept_at_ = 0;
    gap_ = 1;
    until_keep_ = 1;
    length_ = 0;
  }

  // After each draw, with the state the draw left: true when it is the
  // state kept, so the stream has come back to where it was. The common
  // draw costs the comparison and a count down to the next keep.
  bool comes_back(const State& state) {
    const bool back = state == kept_;
    --until_keep_;
    if (back || until_keep_ == 0) [[unlikely]]
      return keep_or_measure(state, back);
    return false;
  }

  // At the draw that came back (until it comes back again): the length of
  // the cycle, the draws since the state kept before it.
  std::uint64_t cycle_length() const { return length_; }

 private:
  bool keep_or_measure(const State& state, bool back) {
    if (back) length_ = gap_ - until_keep_;
    if (until_keep_ == 0) {
      kept_ = state;
      kept_at_ += gap_;
      gap_ = kept_at_;  // the next keep at twice this draw's number
      until_keep_ = gap_;
    }
    return back;
  }

  State kept_{};
  std::uint64_t kept_at_ = 0;  // the number of the draw that left the kept state
  std::uint64_t gap_ = 1;      // from that draw to the next keep
  std::uint64_t until_keep_ = 1;
  std::uint64_t length_ = 0;
};

}  // namespace wb
