#pragma once

// Where ROVIN's seed answers put a pass on the generator's one cycle.
//
// The generator s' = (16598013 s + 12820163) mod 2^24 runs through all 2^24
// states in one cycle; a position here is the number of draws that lead
// from state 0 to a state. A pass's fixed reseed and the seed question write
// only bits 8..23, and the low byte follows l' = 253 l + 195 (mod 256) on
// its own, so it is fixed by the draws since the program started, modulo
// 256. A fresh program starts with low byte 0, so the answer v starts a
// first pass at the state 256 (v mod 65536), one of the 65536 seed points
// 256k draws after state 0 (k = 0 .. 65535) in an order the generator
// scrambles; a later pass starts at a position congruent to the draws made
// before it, modulo 256.
//
// Two streams are more than disjoint only when their starts are not a
// multiple of 2^19 draws apart: d draws on, the generator's step is
// s -> A s + C with A - 1 divisible by 2^(2 + v), 2^v the largest power of
// two dividing d, so the one stream is the other shifted by a pattern of
// 2^(22 - v) values, and for a multiple of 2^19 no more than 8 of them (at
// 2^22 one value: a plain shift; the means of such streams correlate
// strongly).

#include <cstddef>
#include <cstdint>

#include "simulation/twenty_four_bit_generator.h"

namespace wb::study {

inline constexpr std::uint64_t kRovinCycle = TwentyFourBitGenerator::kPeriod;
inline constexpr std::uint64_t kRovinSeedSpacing = 256;
inline constexpr std::uint32_t kRovinSeedPoints = 65536;
// Starts a multiple of this apart make streams shifts of each other.
inline constexpr std::uint64_t kRovinShiftSpacing = std::uint64_t{1} << 19;

// The position of the state a pass starts from (before its first draw)
// after the seed answer, `draws_before` having been drawn earlier in the run.
std::uint32_t rovin_start_position(std::int16_t answer, std::uint64_t draws_before);

// The seed answer that starts a pass at `position` (any position whose
// residue modulo 256 is the draws made before the pass).
std::int16_t rovin_answer_at(std::uint32_t position);

}  // namespace wb::study
