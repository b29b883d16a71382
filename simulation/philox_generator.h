#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "numbers/number_kind.h"
#include "records/editions.h"
#include "records/uniform_source.h"
#include "simulation/twenty_four_bit_generator.h"

namespace wb {

// How an edition takes its uniforms from the long stream.
struct PhiloxLayout {
  std::string_view program;  // "rovak": the notice's first word
  // single: a uniform of one word, in single precision (ROVIN); double: a
  // uniform of two words (ROVAK).
  NumberKind precision;
  // The counter word s after each pass's own seeding: ROVIN's fixed reseed
  // 0x6061 (its seed question's answer then becomes s), 0 in ROVAK.
  std::uint16_t pass_seed_word;
};

inline constexpr PhiloxLayout kRovakLongStream{kRovak.program, kRovak.precision, 0};
inline constexpr PhiloxLayout kRovinLongStream{kRovin.program, kRovin.precision,
                                               TwentyFourBitGenerator::kFixedSeedWord};

// The long stream (--generator philox): every uniform of every pass from
// Philox4x32-10, the counter-based generator of the Random123 library, used
// as the library defines it. The key K (0 to 2^64 - 1) gives the key words
// (K mod 2^32, floor(K / 2^32)). Sampling j (1, 2, ...) of pass p (1, 2,
// ..., counted in the run) draws the blocks of the counters (b, j, p, s) for
// b = 0, 1, 2, ..., each block's four 32-bit words used in order w0..w3:
//   single: one word w,       (floor(w / 2^9) + 1/2) 2^-23
//   double: two words a, b,   (floor((a 2^32 + b) / 2^12) + 1/2) 2^-52
// both exact in their precision (24 and 53 significant bits) and strictly
// between 0 and 1, the smallest 2^-24 and 2^-53. So a sampling's values
// depend only on (K, p, j, s): any sampling can be computed alone, on any
// thread, and different keys give different streams.
//
// A sampling's stream holds 2^32 blocks: 2^34 single or 2^33 double
// uniforms. A sampling that draws more (a geometric value with a tiny p, a
// Poisson sample of huge lambda) comes back to its first block, and
// sampling j + 2^32 draws the stream of sampling j: the pass then ends with
// a line on standard error, as a short cycle's would.
class PhiloxGenerator final : public UniformSource {
 public:
  static constexpr std::uint64_t kBlocksPerSampling = std::uint64_t{1} << 32;
  // Samplings of a pass with streams of their own: the counter word j.
  static constexpr std::uint64_t kSamplingsPerPass = std::uint64_t{1} << 32;

  // `read_clock`, when given, is called at every pass start: ROVAK still
  // reads the time of day, though it seeds nothing here.
  PhiloxGenerator(const PhiloxLayout& layout, std::uint64_t key,
                  std::function<void()> read_clock = {});

  double next_uniform() override {
    const std::uint64_t word = words_used_ & 3;
    if (word == 0) load_block(words_used_ >> 2);
    if (layout_.precision == NumberKind::single) {
      ++words_used_;
      return single_uniform(block_[word]);
    }
    words_used_ += 2;
    return double_uniform(block_[word], block_[word + 1]);
  }

  // A new pass: p one more, s the edition's fixed seed word, sampling 1.
  void seed_for_pass() override;
  // ROVIN's seed answer as s, from the start of the sampling's stream.
  void set_seed_word(std::uint16_t word) override {
    end_sampling();
    seed_word_ = word;
  }
  // Moves to the start of sampling j's stream.
  void sampling_starts(std::int64_t sampling) override;
  void fill_sample(const SampleRequest& request, std::span<float> values) override;

  double smallest_uniform() const override;
  // The place in the sampling's stream, which comes back only after all of
  // its 2^32 blocks: a value that cannot end is found there.
  std::optional<std::uint64_t> state_key() const override {
    return words_used_ & (kBlocksPerSampling * 4 - 1);
  }
  // Once a sampling has drawn its whole stream, or a pass has more than
  // 2^32 samplings: "rovak: sampling J of this pass drew more than
  // 8589934592 uniforms, ..." or "rovak: this pass has more than
  // 4294967296 samplings, ...".
  std::string repeat_notice() const override;

  std::uint64_t pass_draws() const override;

  // A copy counts from the draws of this generator so far, so that what it
  // draws itself can be counted back in (continue_from).
  std::unique_ptr<UniformSource> clone() const override;
  // Drawn on a copy: the stream, and the pass's count, stay where they are.
  double smallest_of_next(std::uint64_t count) override;
  // At once: the place in the sampling's stream moves on.
  void skip(std::uint64_t draws) override;
  bool streams_per_sampling() const override { return true; }
  // Where the copy stands, its draws counted, its repeat kept when that is
  // the first of the pass.
  void continue_from(const UniformSource& copy) override;

  // The four words of the counters (b, j, p, s) under the key words.
  static std::array<std::uint32_t, 4> block(std::array<std::uint32_t, 4> counters,
                                            std::array<std::uint32_t, 2> key);
  static float single_uniform(std::uint32_t w) {
    return static_cast<float>(((w >> 9) << 1) | 1) * 0x1p-24f;
  }
  static double double_uniform(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t bits = (std::uint64_t{a} << 32) | b;
    return static_cast<double>(((bits >> 12) << 1) | 1) * 0x1p-53;
  }

  std::uint32_t pass() const { return pass_; }
  std::uint16_t seed_word() const { return seed_word_; }

 private:
  enum class Repeat { none, within_sampling, samplings };
  void load_block(std::uint64_t index);
  // The sampling's draws into the pass's count, its stream left.
  void end_sampling();
  // The first repeat of the pass is the one said.
  void note_repeat(Repeat why);
  std::uint64_t words_per_uniform() const {
    return layout_.precision == NumberKind::single ? 1 : 2;
  }

  PhiloxLayout layout_;
  std::array<std::uint32_t, 2> key_;
  std::function<void()> read_clock_;
  std::uint32_t pass_ = 0;
  std::uint16_t seed_word_ = 0;
  std::int64_t sampling_ = 1;
  // Words of the sampling's stream drawn; block_ holds block
  // words_used_ / 4 whenever words_used_ is not a multiple of 4.
  std::uint64_t words_used_ = 0;
  std::array<std::uint32_t, 4> block_{};
  std::uint64_t drawn_before_ = 0;   // by the pass's samplings before this one
  std::uint64_t drawn_at_copy_ = 0;  // by the generator this one was copied from
  // The first sampling whose stream came back, and why.
  Repeat repeat_ = Repeat::none;
  std::int64_t repeat_sampling_ = 0;
};

}  // namespace wb
