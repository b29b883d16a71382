#pragma once

// ROVAK's clock readings for `--clock HH:MM:SS[.cc]`, and whether the stream
// a reading seeds repeats within the draws a condition needs.
//
// ROVAK's step u' = frac(24298 u + 99991/199017) is many-to-one, so from
// some readings the stream falls into a short cycle or a fixed point; and
// streams from different readings can merge. A study's streams must not
// repeat within a condition, and its conditions' streams must not share a
// draw. Each stream is walked once: the pass's own repeat watch finds its
// first repeat exactly, and marks along it (one state in 2^13) find where
// another stream meets it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/clock_seeded_generator.h"

namespace wb::study {

// From 14:49:47 the stream first repeats at draw 53,997,040, and from no
// reading later (tests/simulation/rovak_stream_survey.cpp walks all 86,401).
inline constexpr std::uint64_t kLatestFirstRepeat = 53997040;

// HH:MM:SS, the form a planned clock is written in.
std::string format_clock(int second_of_day);

// The generator's state before the first draw of a pass that reads `time`.
double rovak_start_state(const TimeOfDay& time);

// The first draw whose value equals an earlier draw's value (draws numbered
// from 1), if it is at most `draws`, by the repeat watch every pass runs.
std::optional<std::uint64_t> first_repeat_within(double start_state, std::uint64_t draws);

// The draws of one stream: `draws` steps from `start_state`.
struct RovakStream {
  double start_state = 0;
  std::uint64_t draws = 0;
};

// Where a stream meets one held: its draw `draw` is the held one's draw
// `held_draw`, and from there on they run together.
struct SharedDraw {
  std::size_t held = 0;
  std::uint64_t draw = 0;
  std::uint64_t held_draw = 0;
};

// Streams held, each walked once: a new one is examined against them all in
// one walk of its own draws and a few thousand more.
class RovakStreamSet {
 public:
  RovakStreamSet();
  ~RovakStreamSet();

  struct Examined {
    std::optional<std::uint64_t> repeat;  // its first repeat, within its draws
    std::optional<SharedDraw> shared;     // the first held stream it meets
  };
  struct Look {
    bool repeat = true;              // watch for a repeat (and look no further on one)
    bool first_shared_draw = false;  // name the first draw shared, not one
    std::function<bool(std::size_t held)> ignore;  // held streams it may share with
  };
  // Walks `stream`; on a repeat or a stream met it stops there.
  Examined examine(const RovakStream& stream, const Look& look);
  // Holds the stream examined last, walked in full (nothing met).
  void hold_examined();
  // Walks `stream` in full and holds it, whatever it meets.
  void hold(const RovakStream& stream);

 private:
  struct Walked;
  struct Marks;
  // The way the stream walked led into held stream `held`: its draw `draw`
  // is that one's draw `held_draw`.
  void remember_way(const Walked& walked, std::size_t held, std::uint64_t held_draw,
                    std::uint64_t draw);
  std::unique_ptr<Marks> marks_;
  std::unique_ptr<Walked> examined_;
};

// Clock readings for conditions of the draws given (one reading for all
// with same_seed, for the most draws): the seconds from first_second
// (12:00:00) on, wrapping at midnight, skipping those whose stream repeats
// within its draws or shares a draw with a stream of `held` or one chosen
// before. `progress` is told the candidates tried and the readings found.
// Throws StudyError when the day's seconds run out, at once when a
// condition draws as many as every reading's stream repeats within.
inline constexpr int kFirstPlannedSecond = 12 * 3600;
using ClockProgress = std::function<void(int tried, std::size_t found, std::size_t wanted)>;
std::vector<std::string> plan_rovak_clocks(const std::vector<std::uint64_t>& draws, bool same_seed,
                                           const std::vector<RovakStream>& held,
                                           int first_second = kFirstPlannedSecond,
                                           const ClockProgress& progress = {});

}  // namespace wb::study
