/*
 * Turns a place in a keyed counter stream into uniforms. The place is the pass, the seed word, the
 * sampling and words_used_, so a new pass, a new sampling or a skip only sets these fields and
 * steps through nothing. Draws of earlier samplings are folded into drawn_before_, and the pass's
 * count is that plus the current sampling's. seed_for_pass comes before a pass's draws, as it
 * clears the counts and the noted repeat.
 */
#include "simulation/philox_generator.h"

#include <Random123/philox.h>

#include <algorithm>
#include <utility>

#include "machine/memory_bound.h"
#include "simulation/sample_loop.h"

namespace wb {

PhiloxGenerator::PhiloxGenerator(const PhiloxLayout& layout, std::uint64_t key,
                                 std::function<void()> read_clock)
    : layout_(layout),
      key_{static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(key >> 32)},
      read_clock_(std::move(read_clock)) {}

std::array<std::uint32_t, 4> PhiloxGenerator::block(std::array<std::uint32_t, 4> counters,
                                                    std::array<std::uint32_t, 2> key) {
  using Philox = r123::Philox4x32_R<10>;
  const Philox::ctr_type out =
      Philox()(Philox::ctr_type{{counters[0], counters[1], counters[2], counters[3]}},
               Philox::key_type{{key[0], key[1]}});
  return {out.v[0], out.v[1], out.v[2], out.v[3]};
}

// Index 2^32 casts to counter 0, the first block again, so the test needs the full 64-bit index.
void PhiloxGenerator::load_block(std::uint64_t index) {
  if (index >= kBlocksPerSampling) note_repeat(Repeat::within_sampling);
  // The counter words wrap as 32-bit words do.
  block_ = block(
      {static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(sampling_), pass_, seed_word_},
      key_);
}

void PhiloxGenerator::note_repeat(Repeat why) {
  if (repeat_ != Repeat::none) return;
  repeat_ = why;
  repeat_sampling_ = sampling_;
}

void PhiloxGenerator::seed_for_pass() {
  if (read_clock_) read_clock_();
  ++pass_;
  seed_word_ = layout_.pass_seed_word;
  sampling_ = 1;
  words_used_ = 0;
  drawn_before_ = 0;
  repeat_ = Repeat::none;
  repeat_sampling_ = 0;
  known_cycle() = {};
}

void PhiloxGenerator::end_sampling() {
  // Counted in uniforms, not words: 6 words are 3 double uniforms or 6 single ones.
  drawn_before_ = saturating_add(drawn_before_, words_used_ / words_per_uniform());
  words_used_ = 0;
}

void PhiloxGenerator::sampling_starts(std::int64_t sampling) {
  end_sampling();
  sampling_ = sampling;
  // A cycle found in another sampling's stream says nothing of this one.
  known_cycle() = {};
  // Sampling 2^32 + 1 casts to counter word 1. Noted after sampling_ is set, so that the notice's
  // number is the new sampling's.
  if (static_cast<std::uint64_t>(sampling) > kSamplingsPerPass) note_repeat(Repeat::samplings);
}

void PhiloxGenerator::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

double PhiloxGenerator::smallest_uniform() const {
  // A draw of all-zero bits still becomes the odd number 1 before scaling, hence never 0.
  return layout_.precision == NumberKind::single ? 0x1p-24 : 0x1p-53;
}

double PhiloxGenerator::smallest_of_next(std::uint64_t count) {
  PhiloxGenerator ahead = *this;
  double smallest = 1;
  for (std::uint64_t k = 0; k < count; ++k) smallest = std::min(smallest, ahead.next_uniform());
  return smallest;
}

void PhiloxGenerator::skip(std::uint64_t draws) {
  words_used_ = saturating_add(words_used_, saturating_product(draws, words_per_uniform()));
  // Words beyond the stream's 2^34 have come back to its start.
  if (words_used_ > kBlocksPerSampling * 4) note_repeat(Repeat::within_sampling);
  // At a multiple of 4 next_uniform loads the block itself. Skipping 5 double uniforms from the
  // start gives 10 words, so block 2 is loaded here and the next draw takes its words 2 and 3.
  if ((words_used_ & 3) != 0) load_block(words_used_ >> 2);
}

std::uint64_t PhiloxGenerator::pass_draws() const {
  return saturating_add(drawn_before_, words_used_ / words_per_uniform());
}

std::unique_ptr<UniformSource> PhiloxGenerator::clone() const {
  auto copy = std::make_unique<PhiloxGenerator>(*this);
  // The copy inherits the counts so far; continue_from subtracts this baseline to leave only the
  // copy's own draws.
  copy->drawn_at_copy_ = pass_draws();
  return copy;
}

void PhiloxGenerator::continue_from(const UniformSource& copy) {
  const auto& drawn = dynamic_cast<const PhiloxGenerator&>(copy);
  // Taken before words_used_ is overwritten below, since pass_draws reads it. With 10 draws here
  // at copying and 16 on the copy, the total is 10 + (16 - 10) = 16.
  const std::uint64_t total =
      saturating_add(pass_draws(), drawn.pass_draws() - drawn.drawn_at_copy_);
  sampling_ = drawn.sampling_;
  words_used_ = drawn.words_used_;
  block_ = drawn.block_;
  // Chosen so that pass_draws returns the total again: of 16 draws, 2 in the current sampling
  // leave 14 before it.
  drawn_before_ = total - words_used_ / words_per_uniform();
  known_cycle() = drawn.known_cycle();
  if (repeat_ == Repeat::none) {
    repeat_ = drawn.repeat_;
    repeat_sampling_ = drawn.repeat_sampling_;
  }
}

std::string PhiloxGenerator::repeat_notice() const {
  const std::string program(layout_.program);
  switch (repeat_) {
    case Repeat::none:
      return {};
    case Repeat::within_sampling: {
      const std::uint64_t uniforms = kBlocksPerSampling * 4 / words_per_uniform();
      return program + ": sampling " + std::to_string(repeat_sampling_) +
             " of this pass drew more than " + std::to_string(uniforms) +
             " uniforms, the whole stream of its counters, so its later values repeat earlier "
             "ones";
    }
    case Repeat::samplings:
      return program + ": this pass has more than " + std::to_string(kSamplingsPerPass) +
             " samplings, so from sampling " + std::to_string(kSamplingsPerPass + 1) +
             " on its samples repeat earlier ones";
  }
  return {};
}

}  // namespace wb
