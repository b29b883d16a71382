#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "records/uniform_source.h"

namespace wb {

// ROVIN's generator, a 24-bit linear congruential generator:
//   s' = (16598013 s + 12820163) mod 2^24, returned as s / 2^24 in single
// precision (exact: the multiples of 2^-24 from 0 to 1 - 2^-24).
// Full period 2^24 (every state, 0 included, once per period). The low byte
// follows l' = (253 l + 195) mod 256 on its own. Reseeding writes only the
// seed word, bits 8..23; the low byte changes only by drawing, so it
// depends only on the number of draws since program start, modulo 256.
// From the start state 0x050000 the first draw gives the state 0xB49EC3.
// A pass that draws more than one period ends with a line on standard
// error, since its later samples repeat earlier ones.
class TwentyFourBitGenerator final : public UniformSource {
 public:
  static constexpr std::uint32_t kMultiplier = 0xFD43FD;  // 16598013
  static constexpr std::uint32_t kIncrement = 0xC39EC3;   // 12820163
  static constexpr std::uint32_t kStateMask = 0xFFFFFF;   // mod 2^24
  static constexpr std::uint32_t kStartState = 0x050000;
  // The fixed reseed of every pass, from the seed value 137: the exclusive
  // or of the two upper 16-bit words of its double encoding
  // 0x4061200000000000, 0x4061 ^ 0x2000.
  static constexpr std::uint16_t kFixedSeedWord = 0x6061;
  static constexpr std::uint64_t kPeriod = std::uint64_t{1} << 24;

  double next_uniform() override;
  void seed_for_pass() override {
    set_seed_word(kFixedSeedWord);
    pass_draws_ = 0;
  }
  void fill_sample(const SampleRequest& request, std::span<float> values) override;

  // No key: with the full period every cycle passes state 0, whose uniform
  // 0 ends a geometric (p > 0) or a Poisson count, so no value's draws can
  // come back to a state and its loops need no watch.
  std::optional<std::uint64_t> state_key() const override { return std::nullopt; }
  // "rovin: this pass drew more than 16777216 uniforms, ..." once the pass
  // has drawn more than a period.
  std::string repeat_notice() const override;
  std::uint64_t pass_draws() const override { return pass_draws_; }

  std::unique_ptr<UniformSource> clone() const override {
    return std::make_unique<TwentyFourBitGenerator>(*this);
  }
  // In O(log draws) steps: the affine step composed with itself by
  // squaring, modulo 2^24.
  void skip(std::uint64_t draws) override;
  bool skips_ahead() const override { return true; }

  std::uint16_t seed_word() const { return static_cast<std::uint16_t>(s_ >> 8); }
  void set_seed_word(std::uint16_t word) override {
    s_ = (static_cast<std::uint32_t>(word) << 8) | (s_ & 0xFF);
  }
  std::uint32_t state() const { return s_; }
  void set_state(std::uint32_t s) { s_ = s & kStateMask; }

 private:
  std::uint32_t s_ = kStartState;
  std::uint64_t pass_draws_ = 0;  // since the start of the pass
};

}  // namespace wb
