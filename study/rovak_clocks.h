#pragma once

// ROVAK's clock readings for `--clock HH:MM:SS[.cc]`, and whether the stream
// a reading seeds repeats within the draws a condition needs.
//
// ROVAK's step u' = frac(24298 u + 99991/199017) is many-to-one, so from
// some readings the stream falls into a short cycle or a fixed point; and
// streams from different readings can merge. A study's streams must not
// repeat within a condition, and its conditions' streams must not share a
// draw.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulation/clock_seeded_generator.h"

namespace wb::study {

// HH:MM:SS, the form a planned clock is written in.
std::string format_clock(int second_of_day);

// The generator's state before the first draw of a pass that reads `time`.
double rovak_start_state(const TimeOfDay& time);

// The first draw whose value equals an earlier draw's value (draws numbered
// from 1), if it is at most `draws`. Exact: the repeat test a pass runs on
// its stream (stream_repeat_from), run long enough that a repeat within
// `draws` is always caught, gives the cycle length, and the length gives the
// first repeat.
std::optional<std::uint64_t> first_repeat_within(double start_state, std::uint64_t draws);

// The draws of one stream: `draws` steps from `start_state`.
struct RovakStream {
  double start_state = 0;
  std::uint64_t draws = 0;
};

// The pairs (i, j), i < j, of streams that share a draw. Two streams share
// one exactly when the last draw of one is a draw of the other (from a
// shared state on they run together, so the shorter run reaches its end
// inside the other), so it takes two runs of each stream and no store of
// draws.
std::vector<std::pair<std::size_t, std::size_t>> overlapping_streams(
    const std::vector<RovakStream>& streams);

// For two streams that share a draw: the first draw of `a` that is a draw
// of `b`, with the number of that draw in `b` (both from 1).
std::pair<std::uint64_t, std::uint64_t> first_shared_draw(const RovakStream& a,
                                                          const RovakStream& b);

// Clock readings for conditions of the draws given (one reading for all
// with same_seed, for the most draws): the seconds from first_second
// (12:00:00) on, wrapping at midnight, skipping those whose stream repeats
// within its draws or shares a draw with a stream of `held` or an earlier
// chosen one. Throws StudyError when the day's seconds run out.
inline constexpr int kFirstPlannedSecond = 12 * 3600;
std::vector<std::string> plan_rovak_clocks(const std::vector<std::uint64_t>& draws, bool same_seed,
                                           const std::vector<RovakStream>& held,
                                           int first_second = kFirstPlannedSecond);

}  // namespace wb::study
