// The two uniform generators: seeding, exact sequences, the seed question.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/cycle_watch.h"
#include "simulation/twenty_four_bit_generator.h"
#include "terminal/scripted_terminal.h"
#include "tests/simulation/rovak_golden_table.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

ClockSeededGenerator seeded_at(TimeOfDay time) {
  ClockSeededGenerator generator([time] { return time; });
  generator.seed_for_pass();
  return generator;
}

// ---------------------------------------------------------------- ROVAK

TEST(ClockSeededGenerator, SeedIsTheTimeRoundedToTheNearestSecondOverADay) {
  struct Case {
    TimeOfDay time;
    int seconds;  // t after rounding
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0},         {{0, 0, 0, 49}, 0},
      {{0, 0, 0, 50}, 1},        {{12, 59, 59, 50}, 13 * 3600},  // carries into minutes and hours
      {{13, 7, 42, 63}, 47263},  {{23, 59, 59, 49}, 86399},
      {{23, 59, 59, 50}, 86400},  // 24:00:00: the hours do not wrap
      {{23, 59, 60, 0}, 86400},   // a leap second stays at the end of the day
  };
  for (const Case& c : cases) {
    const double expected = static_cast<double>(static_cast<long double>(c.seconds) / 86400);
    EXPECT_EQ(ClockSeededGenerator::seed_from(c.time), expected) << c.seconds;
    EXPECT_EQ(seeded_at(c.time).state(), expected) << c.seconds;
  }
  EXPECT_EQ(ClockSeededGenerator::seed_from({13, 7, 42, 63}), testing::kGoldenSeed);
  EXPECT_EQ(ClockSeededGenerator::seed_from({23, 59, 59, 50}), 1.0);
}

TEST(ClockSeededGenerator, MidnightSeedFirstDrawsCOverM) {
  ClockSeededGenerator generator = seeded_at({0, 0, 0, 0});
  EXPECT_EQ(generator.state(), 0.0);
  const double first = generator.next_uniform();
  EXPECT_EQ(first, 99991.0 / 199017.0);  // one IEEE division: correctly rounded
  EXPECT_EQ(first, 0x1.013dc5e6e762ep-1);
}

TEST(ClockSeededGenerator, EndOfDaySeedDiffersFromMidnightInTheLastBits) {
  ClockSeededGenerator generator = seeded_at({23, 59, 59, 99});
  EXPECT_EQ(generator.state(), 1.0);
  const double first = generator.next_uniform();
  EXPECT_EQ(first, 0x1.013dc5e6e7630p-1);
  EXPECT_EQ(first, std::nextafter(std::nextafter(99991.0 / 199017.0, 1.0), 1.0));
}

TEST(ClockSeededGenerator, DrawsTheReferenceSequence) {
  ClockSeededGenerator generator = seeded_at({13, 7, 42, 63});
  for (std::size_t k = 0; k < testing::kGoldenDraws.size(); ++k)
    ASSERT_EQ(generator.next_uniform(), testing::kGoldenDraws[k]) << "draw " << k + 1;
}

TEST(ClockSeededGenerator, PassesBegunInTheSameSecondDrawTheSameNumbers) {
  std::vector<TimeOfDay> readings{{10, 0, 0, 10}, {10, 0, 0, 49}, {10, 0, 0, 50}};
  std::size_t next = 0;
  ClockSeededGenerator generator([&] { return readings[next++]; });
  std::vector<std::vector<double>> passes;
  for (int pass = 0; pass < 3; ++pass) {
    generator.seed_for_pass();
    passes.emplace_back();
    for (int k = 0; k < 20; ++k) passes.back().push_back(generator.next_uniform());
  }
  EXPECT_EQ(passes[0], passes[1]);
  EXPECT_NE(passes[1], passes[2]);  // rounded to the next second
}

// frac(24298 u + 99991/199017) in exact rational arithmetic, rounded to the
// nearest double (ties to even): one step of the recurrence the generator
// approximates, for u = m / 2^e with e <= 100.
double exact_step(double u) {
  using Wide = unsigned __int128;
  int exponent = 0;
  const double fraction = std::frexp(u, &exponent);
  const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int e = u == 0 ? 0 : 53 - exponent;
  EXPECT_TRUE(e >= 0 && e <= 100) << u;
  const Wide denominator = static_cast<Wide>(199017) << e;
  Wide remainder =
      (static_cast<Wide>(24298) * m * 199017 + (static_cast<Wide>(99991) << e)) % denominator;
  if (remainder == 0) return 0;
  // Long division, one bit at a time, up to 53 significant bits.
  std::uint64_t significand = 0;
  int bits = 0;
  int scale = 0;
  while (bits < 53) {
    remainder <<= 1;
    --scale;
    const bool bit = remainder >= denominator;
    if (bit) remainder -= denominator;
    if (bits > 0 || bit) {
      significand = significand << 1 | (bit ? 1 : 0);
      ++bits;
    }
  }
  remainder <<= 1;
  const bool round_bit = remainder >= denominator;
  if (round_bit) remainder -= denominator;
  if (round_bit && (remainder != 0 || (significand & 1) != 0)) ++significand;
  return std::ldexp(static_cast<double>(significand), scale);
}

// The same step evaluated in double precision alone.
double double_only_step(double u) {
  const double x = 24298.0 * u;
  const double y = 99991.0 / 199017.0;
  return x + (y - std::floor(x + y));
}

TEST(ClockSeededGenerator, ExtendedStepsStayWithinAFewUlpsOfTheExactStep) {
  // Each extended step starts from the generator's own double value; its
  // rounding of 24298 u to 64 bits leaves an error of up to 2^-50, that is a
  // few units in the last place of the result, and the next step magnifies it
  // 24298 times. So the sequence is defined by the extended evaluation, not by
  // the exact recurrence; a double-only step is off by thousands of ulps.
  double u = testing::kGoldenSeed;
  int departures = 0;
  double worst_extended = 0;
  double worst_double = 0;
  for (double next : testing::kGoldenDraws) {
    const double exact = exact_step(u);
    const double error = std::fabs(next - exact);
    EXPECT_LE(error, 0x1p-49) << "from " << u;
    if (next != exact) ++departures;
    worst_extended = std::max(worst_extended, error);
    worst_double = std::max(worst_double, std::fabs(double_only_step(u) - exact));
    u = next;
  }
  EXPECT_GT(departures, 30);
  EXPECT_GT(worst_double, 1000 * worst_extended);
  EXPECT_EQ(exact_step(0), 99991.0 / 199017.0);
  EXPECT_EQ(exact_step(1), 99991.0 / 199017.0);  // the exact step from 1 is the one from 0
}

// ---------------------------------------------------------------- ROVIN

TEST(TwentyFourBitGenerator, ReturnsTheStateOver2To24) {
  TwentyFourBitGenerator generator;
  EXPECT_EQ(generator.state(), 0x050000u);
  EXPECT_EQ(generator.next_uniform(), 0xB49EC3 * 0x1p-24);
  std::uint64_t s = 0xB49EC3;
  for (int k = 0; k < 1000; ++k) {
    s = (s * 16598013 + 12820163) % 16777216;
    const double u = generator.next_uniform();
    ASSERT_EQ(generator.state(), s);
    ASSERT_EQ(u, static_cast<double>(s) / 16777216.0);
    ASSERT_EQ(static_cast<double>(static_cast<float>(u)), u);  // a single value
  }
}

TEST(TwentyFourBitGenerator, LowByteFollowsItsOwnRecurrenceWithPeriod256) {
  TwentyFourBitGenerator generator;
  generator.set_state(0xABCD00);
  unsigned low = 0;
  std::vector<bool> seen(256, false);
  for (int k = 0; k < 256; ++k) {
    low = (253 * low + 195) % 256;
    generator.next_uniform();
    ASSERT_EQ(generator.state() & 0xFF, low);
    seen[low] = true;
  }
  EXPECT_EQ(low, 0u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

TEST(TwentyFourBitGenerator, FullPeriodMeetsStateZeroOnce) {
  TwentyFourBitGenerator generator;
  const std::uint32_t start = generator.state();
  int zeros = 0;
  for (std::uint32_t k = 0; k < (1u << 24); ++k) {
    if (generator.next_uniform() == 0.0) {
      ++zeros;
      EXPECT_EQ(generator.state(), 0u);
    }
    if (k + 1 < (1u << 24)) {
      ASSERT_NE(generator.state(), start) << k;
    }
  }
  EXPECT_EQ(zeros, 1);
  EXPECT_EQ(generator.state(), start);
}

TEST(TwentyFourBitGenerator, FixedReseedWritesOnlyTheSeedWord) {
  TwentyFourBitGenerator generator;
  generator.set_state(0x1234AB);
  generator.seed_for_pass();
  EXPECT_EQ(generator.state(), 0x6061ABu);
  EXPECT_EQ(TwentyFourBitGenerator::kFixedSeedWord, 0x4061 ^ 0x2000);
}

// The seed word, as the answer to ROVIN's seed question sets it (the
// question itself: dialogue_test.cpp).
TEST(TwentyFourBitSeedWord, OneDrawAfterTheFixedReseedLeavesLowByteC3) {
  TwentyFourBitGenerator generator;
  generator.seed_for_pass();
  generator.next_uniform();
  EXPECT_EQ(generator.state() & 0xFF, 0xC3u);
  generator.set_seed_word(1);
  EXPECT_EQ(generator.state(), 0x0001C3u);
}

TEST(TwentyFourBitSeedWord, FirstPassStateIs256TimesTheAnswer) {
  for (int v : {5, -2, 32767, -32768}) {
    TwentyFourBitGenerator generator;
    generator.seed_for_pass();
    generator.set_seed_word(static_cast<std::uint16_t>(v));
    EXPECT_EQ(generator.state(), 256u * static_cast<std::uint32_t>((v + 65536) % 65536)) << v;
  }
}

TEST(TwentyFourBitSeedWord, LaterPassRepeatsOnlyAfterAMultipleOf256Draws) {
  for (int draws : {256, 512, 255, 300}) {
    TwentyFourBitGenerator generator;
    generator.seed_for_pass();
    generator.set_seed_word(7);
    std::vector<double> first;
    for (int k = 0; k < draws; ++k) first.push_back(generator.next_uniform());
    generator.seed_for_pass();
    generator.set_seed_word(7);
    bool repeats = true;
    for (int k = 0; k < 16; ++k) repeats = repeats && generator.next_uniform() == first[k];
    EXPECT_EQ(repeats, draws % 256 == 0) << draws;
  }
}

// ---------------------------------------------------------------- streams that repeat

const std::string kRovakNoticeAt092824 =
    "rovak: the uniform stream of this pass (seed 09:28:24) repeats from draw 84630 on (sampling "
    "1), so its later samples repeat earlier ones";
const std::string kRovinNotice =
    "rovin: this pass drew more than 16777216 uniforms, the whole cycle of the generator, so its "
    "later samples repeat earlier ones";
using testing::kFreezingSecond;
using testing::kRovakFixedPoint;
using testing::kTwentyTwoMillionCycle;

// A uniform pass of `draws` values in samplings of at most 2^20.
std::string notice_after_uniform_pass(testing::Simulation& simulation, std::uint64_t draws) {
  for (std::uint64_t left = draws; left > 0;) {
    const std::uint64_t count = std::min<std::uint64_t>(left, 1 << 20);
    simulation.generate(1, static_cast<float>(count));
    left -= count;
  }
  return simulation.state.uniform->repeat_notice();
}

TEST(StreamRepeats, CycleWatchFiresOneCycleAfterAKeepOnTheCycle) {
  // A stream of `tail` states met once, then a cycle of `length`: the test
  // fires at P + length, P the first keep (0, 1, 2, 4, ...) on the cycle and
  // at least length before the next one. The length is what a value's
  // smallest uniform is taken over, so it must be the whole cycle.
  const struct {
    std::uint64_t tail, length, fires_at;
  } cases[] = {
      {0, 1, 1},  {1, 1, 2}, {0, 2, 4},      {0, 3, 7},          {3, 2, 6},
      {5, 4, 12}, {0, 4, 8}, {100, 64, 192}, {84628, 1, 131073},
  };
  for (const auto& c : cases) {
    const auto state_after = [&](std::uint64_t draw) {
      return draw < c.tail ? 1000000 + draw : (draw - c.tail) % c.length;
    };
    CycleWatch<std::uint64_t> watch(state_after(0));
    std::uint64_t draw = 1;
    while (!watch.comes_back(state_after(draw)) && draw < 1000000) ++draw;
    EXPECT_EQ(draw, c.fires_at) << c.tail << " " << c.length;
    EXPECT_EQ(watch.cycle_length(), c.length) << c.tail << " " << c.length;
  }
}

TEST(StreamRepeats, EachEditionSaysItAtTheEndOfThePass) {
  struct Case {
    const char* what;
    const Edition* edition;
    TimeOfDay clock;  // ROVAK
    std::uint64_t draws;
    std::string notice;
  };
  const Case cases[] = {
      {"ROVAK frozen from draw 84629 on", &testing::kRovakEdition, kFreezingSecond, 200000,
       kRovakNoticeAt092824},
      {"ROVAK before the stream freezes", &testing::kRovakEdition, kFreezingSecond, 50000, ""},
      {"ROVAK in the long cycle", &testing::kRovakEdition, kTwentyTwoMillionCycle, 1000000, ""},
      {"ROVIN beyond its period", &testing::kRovinEdition, {}, 16777217, kRovinNotice},
      {"ROVIN at its period", &testing::kRovinEdition, {}, 16777216, ""},
  };
  for (const Case& c : cases) {
    testing::Simulation simulation(*c.edition);
    if (testing::is_rovak(*c.edition)) simulation.seed_rovak_at(c.clock);
    EXPECT_EQ(notice_after_uniform_pass(simulation, c.draws), c.notice) << c.what;
    EXPECT_EQ(simulation.state.uniform->pass_draws(), c.draws) << c.what;
    simulation.state.uniform->seed_for_pass();  // a new pass starts unwatched
    EXPECT_EQ(simulation.state.uniform->repeat_notice(), "") << c.what;
  }
}

TEST(StreamRepeats, RovakNamesTheSeedAsTaken) {
  // Half a second before midnight seeds 24:00:00; after three draws the
  // stream is put on the fixed point, so draw 5 repeats draw 4.
  ClockSeededGenerator generator = seeded_at({23, 59, 59, 50});
  generator.sampling_starts(1);
  for (int k = 0; k < 3; ++k) generator.next_uniform();
  generator.set_state(kRovakFixedPoint);
  generator.sampling_starts(2);
  generator.next_uniform();
  EXPECT_EQ(generator.repeat_notice(), "");
  generator.next_uniform();
  EXPECT_EQ(generator.repeat_notice(),
            "rovak: the uniform stream of this pass (seed 24:00:00) repeats from draw 5 on "
            "(sampling 2), so its later samples repeat earlier ones");
  EXPECT_EQ(generator.pass_draws(), 5u);
}

TEST(StreamRepeats, RepeatWithinFindsTheDrawAndTheCycle) {
  struct Case {
    TimeOfDay reading;
    std::uint64_t draws;
    bool repeats;
    std::uint64_t draw, cycle_length;
  };
  const Case cases[] = {
      {kFreezingSecond, 200000, true, 131073, 1},
      {kFreezingSecond, 131072, false, 0, 0},
      {kTwentyTwoMillionCycle, 1000000, false, 0, 0},
      // Kept at draw 2^25, after the tail; back one cycle later.
      {kTwentyTwoMillionCycle, 60000000, true, 55911410, 22356978},
  };
  for (const Case& c : cases) {
    const std::optional<StreamRepeat> repeat = stream_repeat_within(c.reading, c.draws);
    ASSERT_EQ(repeat.has_value(), c.repeats) << c.draws;
    if (!repeat) continue;
    EXPECT_EQ(repeat->draw, c.draw);
    EXPECT_EQ(repeat->cycle_length, c.cycle_length);
  }
}

TEST(ClockSeededGenerator, From092824TheStreamFreezesAtDraw84629) {
  ClockSeededGenerator generator = seeded_at(kFreezingSecond);
  for (int k = 1; k < 84629; ++k) generator.next_uniform();
  EXPECT_NE(generator.state(), kRovakFixedPoint);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(generator.next_uniform(), kRovakFixedPoint);
  EXPECT_NEAR(kRovakFixedPoint, 0.9181997, 1e-7);
}

}  // namespace
}  // namespace wb
