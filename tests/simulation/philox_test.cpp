// The long stream (--generator philox): Philox4x32-10 against Random123's
// own known answers, the uniforms of each edition against an independent
// implementation (philox_reference.py), the counters each sampling and pass
// draws from, and the ends of a sampling's stream.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "simulation/philox_generator.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

using Words = std::array<std::uint32_t, 4>;

// Random123 1.14, tests/kat_vectors, the rows "philox4x32 10": counter,
// key, output.
TEST(LongStream, Philox4x32OfTenRoundsGivesRandom123sKnownAnswers) {
  struct Row {
    Words counter;
    std::array<std::uint32_t, 2> key;
    Words output;
  };
  const Row rows[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
       {0xffffffff, 0xffffffff},
       {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
       {0xa4093822, 0x299f31d0},
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const Row& row : rows) EXPECT_EQ(PhiloxGenerator::block(row.counter, row.key), row.output);
}

// A generator standing at sampling j of pass p with seed word s.
PhiloxGenerator at(bool rovak, std::uint64_t key, std::int64_t sampling, int pass,
                   std::uint16_t seed_word) {
  PhiloxGenerator generator(rovak ? kRovakLongStream : kRovinLongStream, key);
  for (int p = 1; p <= pass; ++p) generator.seed_for_pass();
  if (seed_word != generator.seed_word()) generator.set_seed_word(seed_word);
  generator.sampling_starts(sampling);
  return generator;
}

// The rows of `philox_reference.py table`, computed without this code.
// The first two are the man page's check values: K = 0, pass 1, sampling
// 1, ROVIN after the seed answer 0.
TEST(LongStream, UniformsAreThoseOfTheIndependentReference) {
  struct Row {
    bool rovak;
    std::uint64_t key;
    std::int64_t sampling;
    int pass;
    std::uint16_t seed_word;
    std::vector<double> uniforms;
  };
  const Row rows[] = {
      {true,
       0u,
       1,
       1,
       0x0000,
       {0x1.e75238456ef42p-2, 0x1.980eeccb8165ep-2, 0x1.1bc69401e7a1fp-1, 0x1.4466e79927732p-2}},
      {false,
       0u,
       1,
       1,
       0x0000,
       {0x1.e7523c0000000p-2, 0x1.6ef41c0000000p-2, 0x1.980eec0000000p-2, 0x1.c0b2fa0000000p-1}},
      {false, 0u, 1, 1, 0x6061, {0x1.469aaa0000000p-1, 0x1.d458f40000000p-2}},
      {true,
       18446744073709551615u,
       3,
       2,
       0x0000,
       {0x1.c3739253d6e2dp-1, 0x1.e9a3bcb7cce7ap-2, 0x1.748437c15bfb2p-2}},
      {false,
       4294967297u,
       7,
       5,
       0xFFFF,
       {0x1.9c96fa0000000p-1, 0x1.d495320000000p-1, 0x1.406fa40000000p-2, 0x1.50c1660000000p-1,
        0x1.21f73a0000000p-1}},
  };
  for (const Row& row : rows) {
    PhiloxGenerator generator = at(row.rovak, row.key, row.sampling, row.pass, row.seed_word);
    for (std::size_t k = 0; k < row.uniforms.size(); ++k)
      EXPECT_EQ(generator.next_uniform(), row.uniforms[k])
          << (row.rovak ? "ROVAK" : "ROVIN") << " key " << row.key << " uniform " << k + 1;
  }
}

TEST(LongStream, UniformsAreExactAndStrictlyInsideZeroAndOne) {
  struct Case {
    double uniform;
    double expected;
  };
  constexpr std::uint32_t kAll = 0xFFFFFFFF;
  const Case cases[] = {
      {PhiloxGenerator::single_uniform(0), 0x1p-24},
      {PhiloxGenerator::single_uniform(511), 0x1p-24},  // the 9 low bits are dropped
      {PhiloxGenerator::single_uniform(512), 3 * 0x1p-24},
      {PhiloxGenerator::single_uniform(kAll), 1 - 0x1p-24},
      {PhiloxGenerator::double_uniform(0, 0), 0x1p-53},
      {PhiloxGenerator::double_uniform(0, 4095), 0x1p-53},  // the 12 low bits
      {PhiloxGenerator::double_uniform(0, 4096), 3 * 0x1p-53},
      {PhiloxGenerator::double_uniform(1, 0), (2 * 0x1p20 + 1) * 0x1p-53},  // a's low bit
      {PhiloxGenerator::double_uniform(kAll, kAll), 1 - 0x1p-53},
  };
  for (const Case& c : cases) EXPECT_EQ(c.uniform, c.expected) << c.expected;
}

// Sampling j of pass p draws the blocks (b, j, p, s), b = 0, 1, ..., under
// the key words (K mod 2^32, floor(K / 2^32)), whatever was drawn before.
TEST(LongStream, EachSamplingDrawsTheCountersOfItsOwn) {
  constexpr std::uint64_t kKey = 0x0123456789ABCDEFu;
  const std::array<std::uint32_t, 2> key_words{0x89ABCDEF, 0x01234567};
  for (bool rovak : {true, false}) {
    const std::uint16_t s = rovak ? 0 : 0x4711;
    PhiloxGenerator generator = at(rovak, kKey, 1, 2, s);
    for (std::int64_t sampling :
         {std::int64_t{3}, std::int64_t{1}, std::int64_t{3}, std::int64_t{4294967296}}) {
      generator.sampling_starts(sampling);
      for (std::uint32_t b = 0; b < 3; ++b) {
        const Words w =
            PhiloxGenerator::block({b, static_cast<std::uint32_t>(sampling), 2, s}, key_words);
        if (rovak) {
          EXPECT_EQ(generator.next_uniform(), PhiloxGenerator::double_uniform(w[0], w[1]));
          EXPECT_EQ(generator.next_uniform(), PhiloxGenerator::double_uniform(w[2], w[3]));
        } else {
          for (std::uint32_t word : w)
            EXPECT_EQ(generator.next_uniform(), PhiloxGenerator::single_uniform(word));
        }
      }
    }
  }
}

// p counts the passes of the run; s is 0 in ROVAK, and in ROVIN the fixed
// reseed 0x6061 until the seed answer sets it; ROVAK reads its clock at
// every pass.
TEST(LongStream, PassesAndSeedWords) {
  int readings = 0;
  PhiloxGenerator rovak(kRovakLongStream, 0, [&readings] { ++readings; });
  PhiloxGenerator rovin(kRovinLongStream, 0);
  for (std::uint32_t pass = 1; pass <= 3; ++pass) {
    rovak.seed_for_pass();
    rovin.seed_for_pass();
    EXPECT_EQ(rovak.pass(), pass);
    EXPECT_EQ(readings, static_cast<int>(pass));
    EXPECT_EQ(rovak.seed_word(), 0);
    EXPECT_EQ(rovin.seed_word(), 0x6061);
    rovin.set_seed_word(0xFFFF);
    EXPECT_EQ(rovin.seed_word(), 0xFFFF);
  }
}

// The seed question of ROVIN's dialogue sets s: the answer -2 is 0xFFFE.
TEST(LongStream, TheSeedAnswerIsTheSeedWord) {
  testing::Simulation simulation(testing::kRovinLongStreamEdition);
  simulation.terminal = ScriptedTerminal({"-2", "1", "1", "1"});
  simulation.state.run.source_kind = 2;
  simulation_dialogue(simulation.state);
  EXPECT_EQ(dynamic_cast<PhiloxGenerator&>(*simulation.state.uniform).seed_word(), 0xFFFE);
}

TEST(LongStream, SkipIsDrawingAndACopyDrawsTheSameStream) {
  for (bool rovak : {true, false}) {
    for (std::uint64_t skipped : {0u, 1u, 2u, 3u, 4u, 5u, 1001u}) {
      PhiloxGenerator drawn = at(rovak, 7, 2, 1, 0);
      PhiloxGenerator jumped = drawn;
      for (std::uint64_t k = 0; k < skipped; ++k) drawn.next_uniform();
      jumped.skip(skipped);
      const auto copy = jumped.clone();
      for (int k = 0; k < 9; ++k) {
        const double next = drawn.next_uniform();
        EXPECT_EQ(jumped.next_uniform(), next) << rovak << " after " << skipped;
        EXPECT_EQ(copy->next_uniform(), next) << rovak << " after " << skipped;
      }
      EXPECT_EQ(drawn.state_key(), jumped.state_key());
    }
  }
}

// A sampling's stream is 2^32 blocks: the draw after them is its first
// again, and the pass says so; so is a sampling beyond 2^32, whose counter
// word is an earlier sampling's.
TEST(LongStream, AStreamThatComesBackIsSaid) {
  for (bool rovak : {true, false}) {
    const std::uint64_t length = rovak ? std::uint64_t{1} << 33 : std::uint64_t{1} << 34;
    PhiloxGenerator generator = at(rovak, 0, 5, 1, 0);
    const double first = generator.next_uniform();
    const auto start = generator.state_key();
    generator.sampling_starts(5);
    generator.skip(length - 1);
    generator.next_uniform();
    EXPECT_EQ(generator.repeat_notice(), "") << "the whole stream drawn, not beyond it";
    EXPECT_EQ(generator.next_uniform(), first);
    EXPECT_EQ(generator.state_key(), start);
    EXPECT_EQ(generator.repeat_notice(),
              std::string(rovak ? "rovak" : "rovin") + ": sampling 5 of this pass drew more than " +
                  std::to_string(length) +
                  " uniforms, the whole stream of its counters, so its later values repeat "
                  "earlier ones");
    generator.seed_for_pass();
    EXPECT_EQ(generator.repeat_notice(), "");

    // Skipping past the end is drawing past it.
    generator.sampling_starts(1);
    generator.skip(length + 1);
    EXPECT_NE(generator.repeat_notice(), "");
    generator.seed_for_pass();

    generator.sampling_starts(4294967296);  // counter word 0, which no other sampling has
    generator.next_uniform();
    EXPECT_EQ(generator.repeat_notice(), "");
    generator.sampling_starts(1);
    const double sampling_1 = generator.next_uniform();
    generator.sampling_starts(4294967297);
    EXPECT_EQ(generator.next_uniform(), sampling_1);
    EXPECT_EQ(generator.repeat_notice(),
              std::string(rovak ? "rovak" : "rovin") +
                  ": this pass has more than 4294967296 samplings, so from sampling 4294967297 "
                  "on its samples repeat earlier ones");
  }
}

// A copy that drew samplings on another thread hands back what it found:
// the pass says the first repeat in sampling order.
TEST(LongStream, ARepeatACopyFoundIsThePasss) {
  PhiloxGenerator pass = at(true, 0, 1, 1, 0);
  EXPECT_TRUE(pass.streams_per_sampling());
  const auto clean = pass.clone();
  auto later = pass.clone(), earlier = pass.clone();
  later->sampling_starts(9);
  later->skip(std::uint64_t{1} << 34);
  earlier->sampling_starts(4);
  earlier->skip(std::uint64_t{1} << 34);
  pass.continue_from(*clean);
  EXPECT_EQ(pass.repeat_notice(), "");
  pass.continue_from(*earlier);
  pass.continue_from(*later);
  EXPECT_NE(pass.repeat_notice().find("sampling 4 of this pass"), std::string::npos)
      << pass.repeat_notice();
}

// The pass counts every uniform its samplings drew or skipped, and those a
// copy drew on another thread, from where the copy stood; it goes on from
// there as if it had drawn them itself.
TEST(LongStream, ThePassCountsItsDrawsAndACopysDraws) {
  for (bool rovak : {true, false}) {
    PhiloxGenerator pass = at(rovak, 3, 1, 1, 0);
    for (int k = 0; k < 7; ++k) pass.next_uniform();
    pass.sampling_starts(2);
    pass.skip(5);
    pass.next_uniform();
    EXPECT_EQ(pass.pass_draws(), 13u);
    PhiloxGenerator alone = pass;
    const auto copy = pass.clone();
    for (std::int64_t sampling : {3, 4}) {
      copy->sampling_starts(sampling);
      alone.sampling_starts(sampling);
      for (int k = 0; k < 4; ++k) alone.next_uniform(), copy->next_uniform();
    }
    pass.continue_from(*copy);
    EXPECT_EQ(pass.pass_draws(), 21u);
    // A cycle's smallest uniform is looked up ahead, not drawn.
    pass.smallest_of_next(100);
    EXPECT_EQ(pass.pass_draws(), 21u);
    EXPECT_EQ(pass.next_uniform(), alone.next_uniform());
    pass.seed_for_pass();
    EXPECT_EQ(pass.pass_draws(), 0u);
  }
}

// Below the smallest uniform (2^-53, 2^-24) no draw can succeed: Inf for
// every value, nothing drawn. At p = 0.5 a value draws as usual.
TEST(LongStream, GeometricBelowTheSmallestUniformIsInfWithoutDrawing) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const Edition* edition;
    double p;
    bool infinite;
  };
  const Case cases[] = {
      {&testing::kRovakLongStreamEdition, 0x1p-54, true},
      {&testing::kRovakLongStreamEdition, 0x1.fffffffffffffp-54, true},
      {&testing::kRovinLongStreamEdition, 0x1p-25, true},
      {&testing::kRovinLongStreamEdition, 0.5, false},
      {&testing::kRovakLongStreamEdition, 0.5, false},
  };
  for (const Case& c : cases) {
    testing::Simulation simulation(*c.edition);
    simulation.parameters().p = c.p;
    const testing::RecordingSource& recorder = simulation.record();
    const std::vector<float> values = simulation.generate(15, 20);
    for (float value : values) EXPECT_EQ(value == kInf, c.infinite) << c.p;
    EXPECT_EQ(recorder.drawn.empty(), c.infinite) << c.p;
    EXPECT_EQ(simulation.state.uniform->repeat_notice(), "") << c.p;
  }
}

}  // namespace
}  // namespace wb
