#pragma once

// Where ROVIN's seed answers put the first pass of a fresh program on the
// generator's one cycle, and seed answers whose streams do not overlap.
//
// The generator s' = (16598013 s + 12820163) mod 2^24 runs through all 2^24
// states in one cycle. A fresh program starts at 0x050000, whose low byte is
// 0; the pass's fixed reseed and the seed question write only bits 8..23 and
// nothing is drawn before the seed question of the first pass, so the
// answer v starts that pass at s = 256 (v mod 65536). The low byte follows
// l' = 253 l + 195 (mod 256), a cycle of 256, so the states with low byte 0
// are exactly those 256k draws after state 0 (k = 0 .. 65535): every seed
// answer is one of these points, 256 draws apart, in an order the
// generator scrambles. Position here is the number of draws from state 0.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wb::study {

inline constexpr std::uint64_t kRovinCycle = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kRovinSeedSpacing = 256;
inline constexpr std::uint32_t kRovinSeedPoints = 65536;

// The state the answer v gives the first pass of a fresh program.
std::uint32_t rovin_first_pass_state(std::int16_t answer);

// The draws that lead from state 0 to the first-pass state of `answer`: a
// multiple of 256 below 2^24.
std::uint64_t rovin_cycle_position(std::int16_t answer);

// The answer whose first-pass state stands 256 slot draws after state 0
// (slot 0 .. 65535).
std::int16_t rovin_answer_at_slot(std::uint32_t slot);

// How many streams of `draws` uniforms the cycle holds without overlap when
// each starts at a seed point: 0 when one stream is longer than the cycle.
std::uint64_t rovin_streams_that_fit(std::uint64_t draws);

// Seed answers for `conditions` streams of `draws` uniforms that share no
// draw, spread evenly round the cycle (slot i * floor(65536 / conditions));
// with same_seed, one answer for all (slot 0). Throws StudyError with how
// many fit when they do not.
std::vector<std::int16_t> plan_rovin_seeds(std::size_t conditions, std::uint64_t draws,
                                           bool same_seed);

}  // namespace wb::study
