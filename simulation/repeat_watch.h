#pragma once

// The first draw of a pass that returns a value an earlier draw of the pass
// returned, found exactly, on a stream whose value is its state (ROVAK's):
// from that draw on every draw repeats an earlier one.
//
// While the pass draws, two cheap tests find that the stream has come back
// on itself, a little after the first repeat:
//  - the state is kept after draws 1, 2, 4, ..., kKeepSpacing and then
//    every kKeepSpacing draws, and every draw is compared with the state
//    kept: this finds a cycle of at most kKeepSpacing draws (a fixed point
//    among them) fewer than kKeepSpacing draws after its first repeat, and
//    within twice the draws up to it;
//  - one state in 2^kDistinguishedBits (by a hash of its bits) is
//    distinguished and remembered with its draw: a longer cycle is found
//    when one of its distinguished states comes round again, at most the
//    longest run between two of them after the first repeat.
// Either way the cycle's length is known, and the first repeat is then
// found from the states kept, at a cost of a few keep spacings of steps.
// A pass that ends before a test has fired has the tests finished on a copy
// of the stream, kLatestFinding draws further at most, so a pass that ends
// just after its first repeat is told too.
//
// A draw never calls out of the generator's loops (a call there would have
// the compiler keep the generator's state in memory, costing every draw):
// the states kept and the distinguished ones met go into room of the
// watch's own (a field of the generator, which the compiler can tell apart
// from the state: room reached through a pointer made the Weibull and
// chi-squared passes a fifth dearer), and the distinguished ones are looked
// up among those met before only between samplings, or at the end. All of
// this relies on what tests/simulation/rovak_stream_survey.cpp shows of the
// streams ROVAK's 86,401 start states lead into: every cycle longer than
// kKeepSpacing holds a distinguished state in every kLatestFinding draws,
// and every stream meets fewer than kMostDistinguished distinguished states
// before its first repeat is found. (A stream that met more, one put on a
// state of no clock reading, would have the later ones overlooked.)
//
// Where each sampling's draws start is kept for the last few keep spacings
// of draws, so the sampling that made the first repeat is known too.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>

namespace wb {

inline constexpr std::uint64_t kKeepSpacing = std::uint64_t{1} << 14;
inline constexpr int kDistinguishedBits = 10;
inline constexpr std::uint64_t kLatestFinding = kKeepSpacing;
inline constexpr std::size_t kMostKept = 4096;
inline constexpr std::size_t kMostDistinguished = std::size_t{1} << 16;

inline bool is_distinguished(std::uint64_t state) {
  return (state * 0x9E3779B97F4A7C15) >> (64 - kDistinguishedBits) == 0;
}

// The first draw that returns an earlier draw's value, numbered in the
// pass from 1, and the sampling that made it (0 when none was told).
struct FirstRepeat {
  std::uint64_t draw = 0;
  std::int64_t sampling = 0;
  bool operator==(const FirstRepeat&) const = default;
};

// Step: std::uint64_t(std::uint64_t), the state one draw after the given one.
template <class Step>
class RepeatWatch {
 public:
  explicit RepeatWatch(Step step = Step{}) : step_(step) {}
  // Copies the room in use only.
  RepeatWatch(const RepeatWatch& other)
      : step_(other.step_),
        until_event_(other.until_event_),
        event_at_(other.event_at_),
        start_(other.start_),
        watching_(other.watching_),
        found_(other.found_),
        kept_(other.kept_),
        kept_at_(other.kept_at_),
        checkpoint_count_(other.checkpoint_count_),
        distinguished_count_(other.distinguished_count_),
        looked_up_(other.looked_up_),
        met_(other.met_),
        samplings_(other.samplings_),
        earlier_(other.earlier_),
        again_(other.again_) {
    std::copy_n(other.checkpoints_.begin(), checkpoint_count_, checkpoints_.begin());
    std::copy_n(other.distinguished_.begin(), distinguished_count_, distinguished_.begin());
  }
  RepeatWatch& operator=(const RepeatWatch&) = delete;

  // The stream stands on `state` after `draws` draws of the pass (0 at its
  // start); only the draws from here on are watched.
  void start(std::uint64_t state, std::uint64_t draws = 0) {
    start_ = draws;
    watching_ = true;
    found_ = false;
    kept_ = state;
    kept_at_ = draws;
    event_at_ = draws + 1;
    until_event_ = 1;
    checkpoints_[0] = {draws, state};
    checkpoint_count_ = 1;
    distinguished_count_ = 0;
    looked_up_ = 0;
    met_.clear();
    samplings_.clear();
  }
  // Counts draws without watching them (a copy computing samplings).
  void stop() {
    watching_ = false;
    stand_down();
  }

  // After each draw, with the state it left: a count down and one test, the
  // rest only for the few draws it picks out (and, when not watching, for
  // distinguished states alone).
  void drew(std::uint64_t state) {
    --until_event_;
    if ((state == kept_) | (until_event_ == 0) | is_distinguished(state)) [[unlikely]]
      note(state);
  }

  // Before the draws of sampling j.
  void sampling_starts(std::int64_t sampling) {
    look_up();
    const std::uint64_t draw = draws();
    // Once the stream is found to repeat, the first repeat is at most one
    // draw further (when the start state itself came back).
    if (found_ ? draw > again_ : !watching_) return;
    if (!samplings_.empty() && samplings_.back().first == draw) {
      samplings_.back().second = sampling;  // its predecessor drew nothing
      return;
    }
    samplings_.emplace_back(draw, sampling);
    // A repeat found later is at most kLatestFinding draws old: what
    // started earlier than twice that is no longer needed, but for the
    // sampling that was under way then.
    while (samplings_.size() >= 2 && samplings_[1].first + 2 * kLatestFinding <= draw)
      samplings_.pop_front();
  }

  std::uint64_t draws() const { return event_at_ - until_event_; }

  // The first repeat among the draws watched so far, if any, with `state`
  // the state after the last of them.
  std::optional<FirstRepeat> first_repeat(std::uint64_t state) const {
    if (!found_ && !watching_) return std::nullopt;
    RepeatWatch copy(*this);
    copy.look_up();
    if (!copy.found_) {
      if (draws() == start_) return std::nullopt;
      // Finished on the copy: a repeat among the draws so far is found
      // within twice their number, and within kLatestFinding.
      const std::uint64_t further = std::min(kLatestFinding, 2 * (draws() - start_) + 2);
      for (std::uint64_t k = 0; k < further && !copy.found_; ++k) {
        state = step_(state);
        copy.drew(state);
      }
      copy.look_up();
      if (!copy.found_) return std::nullopt;
    }
    return told_within(repeat_of(copy));
  }

 private:
  std::optional<FirstRepeat> told_within(const FirstRepeat& repeat) const {
    if (repeat.draw > draws()) return std::nullopt;
    return repeat;
  }

  struct Event {
    std::uint64_t first;   // the draw
    std::uint64_t second;  // the state after it
  };

  // In line and without a call, though rare.
  [[gnu::always_inline]] void note(std::uint64_t state) {
    if (!watching_) return;
    const std::uint64_t draw = draws();
    if (state == kept_) return found(kept_at_, draw);
    if (is_distinguished(state) && distinguished_count_ < kMostDistinguished)
      distinguished_[distinguished_count_++] = {draw, state};
    if (until_event_ == 0) {
      kept_ = state;
      kept_at_ = draw;
      // Beyond the room, the states after a checkpoint are stepped to.
      if (checkpoint_count_ < kMostKept) checkpoints_[checkpoint_count_++] = {draw, state};
      until_event_ = std::min(draw - start_, kKeepSpacing);
      event_at_ = draw + until_event_;
    }
  }

  // The distinguished states met since the last look, each among those
  // met before it: the first met again finds the cycle.
  void look_up() {
    if (found_) return;
    for (; looked_up_ < distinguished_count_; ++looked_up_) {
      const auto [draw, state] = distinguished_[looked_up_];
      const auto [met, first_time] = met_.try_emplace(state, draw);
      if (!first_time) return found(met->second, draw);
    }
  }

  // No state is all ones (ROVAK's would be a NaN), and the count down ends
  // no sooner than 2^62 draws on.
  void stand_down() {
    const std::uint64_t draw = draws();
    kept_ = ~std::uint64_t{0};
    until_event_ = std::uint64_t{1} << 62;
    event_at_ = draw + until_event_;
  }

  // Draw `again` returned the state of draw `earlier`, and no draw in
  // between did: the cycle's length is the difference.
  void found(std::uint64_t earlier, std::uint64_t again) {
    found_ = true;
    watching_ = false;
    stand_down();
    earlier_ = earlier;
    again_ = again;
  }

  // The checkpoints kept, by draw.
  auto kept_begin() const { return checkpoints_.begin(); }
  auto kept_end() const {
    return checkpoints_.begin() + static_cast<std::ptrdiff_t>(checkpoint_count_);
  }

  // The state after draw `draw` (start_ to again_), from the checkpoint at
  // or before it.
  std::uint64_t state_after(std::uint64_t draw) const {
    auto from = std::upper_bound(kept_begin(), kept_end(), draw,
                                 [](std::uint64_t d, const auto& c) { return d < c.first; });
    --from;
    std::uint64_t state = from->second;
    for (std::uint64_t d = from->first; d < draw; ++d) state = step_(state);
    return state;
  }

  // With the cycle's length L known: the first draw on the cycle is the
  // first d whose state equals the state L draws later, found among the
  // checkpoints by bisection and then by walking from the one before it;
  // the first repeat is L draws after it (after the first draw watched, when
  // the stream started on the cycle). The sampling is the last one that
  // started before it.
  static FirstRepeat repeat_of(const RepeatWatch& watch) {
    const std::uint64_t length = watch.again_ - watch.earlier_;
    const auto on_cycle = [&](std::uint64_t draw) {
      return watch.state_after(draw) == watch.state_after(draw + length);
    };
    const auto last = std::upper_bound(watch.kept_begin(), watch.kept_end(), watch.earlier_,
                                       [](std::uint64_t d, const auto& c) { return d < c.first; });
    const auto first_on = std::partition_point(watch.kept_begin(), last,
                                               [&](const auto& c) { return !on_cycle(c.first); });
    std::uint64_t entry = watch.start_;
    if (first_on != watch.kept_begin()) {
      entry = std::prev(first_on)->first;
      std::uint64_t here = watch.state_after(entry);
      std::uint64_t ahead = watch.state_after(entry + length);
      while (here != ahead) {
        here = watch.step_(here);
        ahead = watch.step_(ahead);
        ++entry;
      }
    }
    FirstRepeat repeat{std::max(entry, watch.start_ + 1) + length, 0};
    for (const auto& [first_draw, sampling] : watch.samplings_)
      if (first_draw < repeat.draw) repeat.sampling = sampling;
    return repeat;
  }

  Step step_;
  // The draws so far are event_at_ - until_event_: a keep is due when the
  // count down reaches 0.
  std::uint64_t until_event_ = std::uint64_t{1} << 62;
  std::uint64_t event_at_ = std::uint64_t{1} << 62;
  std::uint64_t start_ = 0;  // the draws before the first watched
  bool watching_ = false;
  bool found_ = false;
  std::uint64_t kept_ = ~std::uint64_t{0};
  std::uint64_t kept_at_ = 0;
  // Room (about 1.1 MB), written before it is read: no initial values, so
  // that a copy computing samplings, which never writes it, costs nothing
  // for it.
  std::array<Event, kMostKept> checkpoints_;
  std::size_t checkpoint_count_ = 0;
  std::array<Event, kMostDistinguished> distinguished_;  // as met
  std::size_t distinguished_count_ = 0;
  std::size_t looked_up_ = 0;
  std::unordered_map<std::uint64_t, std::uint64_t> met_;  // state -> its draw, of those looked up
  std::deque<std::pair<std::uint64_t, std::int64_t>> samplings_;  // (draws before, sampling)
  std::uint64_t earlier_ = 0;
  std::uint64_t again_ = 0;
};

}  // namespace wb
