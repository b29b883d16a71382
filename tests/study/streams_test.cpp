// The seed planner against the generators themselves: where ROVIN's seed
// answers start a fresh program's first pass, planned streams that share no
// draw, and ROVAK clocks whose streams repeat.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulation/clock_seeded_generator.h"
#include "simulation/twenty_four_bit_generator.h"
#include "study/rovak_clocks.h"
#include "study/rovin_seeds.h"
#include "study/study_error.h"

namespace wb::study {
namespace {

// The generator as a fresh program has it when the first pass has read the
// seed answer: start state, the pass's fixed reseed, then the answer.
TwentyFourBitGenerator first_pass_of_fresh_program(std::int16_t answer) {
  TwentyFourBitGenerator generator;
  generator.seed_for_pass();
  generator.set_seed_word(static_cast<std::uint16_t>(answer));
  return generator;
}

TEST(RovinSeeds, EveryAnswerStartsTheFirstPassWhereThePlannerSays) {
  // Walk the whole cycle from state 0 once, noting when each state with low
  // byte 0 comes up.
  std::vector<std::uint32_t> draws_to(TwentyFourBitGenerator::kStateMask + 1, 0);
  TwentyFourBitGenerator walker;
  walker.set_state(0);
  for (std::uint32_t draw = 1; draw < kRovinCycle; ++draw) {
    walker.next_uniform();
    draws_to[walker.state()] = draw;
  }
  walker.next_uniform();
  ASSERT_EQ(walker.state(), 0u) << "one cycle of 2^24";
  for (int v = -32768; v <= 32767; ++v) {
    const auto answer = static_cast<std::int16_t>(v);
    const std::uint32_t state = first_pass_of_fresh_program(answer).state();
    ASSERT_EQ(state, rovin_first_pass_state(answer)) << v;
    ASSERT_EQ(rovin_cycle_position(answer), draws_to[state]) << v;
    ASSERT_EQ(draws_to[state] % kRovinSeedSpacing, 0u) << v;
    ASSERT_EQ(rovin_answer_at_slot(draws_to[state] / 256), answer) << v;
  }
}

TEST(RovinSeeds, PlannedStreamsShareNoDrawOfTheGenerator) {
  struct Case {
    std::size_t conditions;
    std::uint64_t draws;
  };
  const Case cases[] = {
      {4, 24000},    // the 2 x 2 grid of N 10, 40 under the Gaussian and the slash
      {17, 986880},  // 17 streams of 3855 seed points: all the cycle but 256 draws
      {3, 1000001},  // not a multiple of 256
  };
  for (const Case& c : cases) {
    const auto answers = plan_rovin_seeds(c.conditions, c.draws, false);
    ASSERT_EQ(answers.size(), c.conditions);
    std::vector<bool> drawn(kRovinCycle, false);
    for (const std::int16_t answer : answers) {
      TwentyFourBitGenerator generator = first_pass_of_fresh_program(answer);
      for (std::uint64_t d = 0; d < c.draws; ++d) {
        generator.next_uniform();
        ASSERT_FALSE(drawn[generator.state()])
            << c.conditions << " x " << c.draws << ": answer " << answer << " draw " << d + 1;
        drawn[generator.state()] = true;
      }
    }
  }
}

TEST(RovinSeeds, APlanThatDoesNotFitIsRefusedWithTheCountThatFits) {
  EXPECT_EQ(rovin_streams_that_fit(24000), 697u);     // 65536 / 94 seed points
  EXPECT_EQ(rovin_streams_that_fit(1048576), 16u);
  EXPECT_EQ(rovin_streams_that_fit(1048577), 15u);
  EXPECT_EQ(rovin_streams_that_fit(256), 65536u);
  EXPECT_EQ(rovin_streams_that_fit(kRovinCycle + 1), 0u);
  try {
    plan_rovin_seeds(17, 1048576, false);
    FAIL() << "17 streams of 2^20 draws cannot fit";
  } catch (const StudyError& error) {
    EXPECT_NE(std::string(error.what()).find("at most 16 such conditions"), std::string::npos)
        << error.what();
  }
  EXPECT_THROW(plan_rovin_seeds(1, kRovinCycle + 1, false), StudyError);
  EXPECT_THROW(plan_rovin_seeds(4, kRovinCycle + 1, true), StudyError);
}

TEST(RovinSeeds, SameSeedGivesEveryConditionOneAnswer) {
  const auto answers = plan_rovin_seeds(5, kRovinCycle, true);
  EXPECT_EQ(answers, std::vector<std::int16_t>(5, answers[0]));
}

// ---------------------------------------------------------------- ROVAK

TEST(RovakClocks, ClockTextsReadAsTheOptionTakesThem) {
  struct Case {
    const char* text;
    bool valid;
    int seconds_of_seed;  // after rounding
  };
  const Case cases[] = {
      {"09:28:24", true, 34104},   {"00:00:00", true, 0},        {"23:59:59", true, 86399},
      {"12:00:00.49", true, 43200}, {"12:00:00.50", true, 43201}, {"23:59:59.50", true, 86400},
      {"24:00:00", true, 86400},   {"9:28:24", false, 0},        {"09:60:00", false, 0},
      {"09:28:24.5", true, 34105}, {"09:28:24 ", false, 0},      {"", false, 0},
  };
  for (const Case& c : cases) {
    const auto time = read_time_of_day(c.text);
    ASSERT_EQ(time.has_value(), c.valid) << c.text;
    if (!time) continue;
    EXPECT_EQ(rovak_start_state(*time),
              static_cast<double>(static_cast<long double>(c.seconds_of_seed) / 86400))
        << c.text;
  }
  EXPECT_EQ(format_clock(34104), "09:28:24");
}

// The first draw whose value an earlier draw had, by keeping every state.
std::uint64_t first_repeat_by_brute_force(double start, std::uint64_t draws) {
  ClockSeededGenerator generator([] { return TimeOfDay{}; });
  generator.set_state(start);
  std::unordered_map<double, std::uint64_t> seen;
  for (std::uint64_t d = 1; d <= draws; ++d) {
    if (!seen.emplace(generator.next_uniform(), d).second) return d;
  }
  return 0;
}

double start_at(const char* clock) { return rovak_start_state(*read_time_of_day(clock)); }

TEST(RovakClocks, TheCycleTestSpeaksAtAFixedPointAndNotOnTheLongCycle) {
  // From 09:28:24 every value from draw 84629 on is the same.
  EXPECT_EQ(first_repeat_within(start_at("09:28:24"), 200000), 84630u);
  EXPECT_EQ(first_repeat_within(start_at("09:28:24"), 84630), 84630u);
  EXPECT_FALSE(first_repeat_within(start_at("09:28:24"), 84629));
  EXPECT_FALSE(first_repeat_within(start_at("09:28:24"), 50000));
  // The test a pass runs fires later than the repeat, within 200000 draws.
  EXPECT_TRUE(stream_repeat_from(start_at("09:28:24"), 200000));
  EXPECT_FALSE(stream_repeat_from(start_at("09:28:24"), 50000));
  // 12:00:00 runs into the cycle of 22356978 draws.
  EXPECT_FALSE(stream_repeat_from(start_at("12:00:00"), 1000000));
  EXPECT_FALSE(first_repeat_within(start_at("12:00:00"), 1000000));
}

TEST(RovakClocks, FirstRepeatAgreesWithKeepingEveryState) {
  for (int second = 34094; second < 34114; ++second) {  // 09:28:14 .. 09:28:33
    const double start = rovak_start_state({second / 3600, second / 60 % 60, second % 60, 0});
    const auto repeat = first_repeat_within(start, 100000);
    EXPECT_EQ(repeat.value_or(0), first_repeat_by_brute_force(start, 100000)) << second;
  }
}

TEST(RovakClocks, StreamsThatMeetAreFound) {
  // A stream that starts at the 1000th state of another shares its draws.
  ClockSeededGenerator generator([] { return TimeOfDay{}; });
  generator.set_state(start_at("12:00:00"));
  for (int d = 0; d < 1000; ++d) generator.next_uniform();
  const std::vector<double> starts{start_at("12:00:00"), start_at("13:00:00"),
                                   generator.state()};
  using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(overlapping_streams(starts, 1001), (Pairs{{0, 2}}));
  EXPECT_EQ(overlapping_streams(starts, 1000), Pairs{});
}

TEST(RovakClocks, PlannedClocksSkipRepeatingStreams) {
  EXPECT_EQ(plan_rovak_clocks(3, 100000, false, 34103),
            (std::vector<std::string>{"09:28:23", "09:28:25", "09:28:26"}));
  const auto clocks = plan_rovak_clocks(3, 20000, false);
  EXPECT_EQ(clocks, (std::vector<std::string>{"12:00:00", "12:00:01", "12:00:02"}));
  EXPECT_EQ(plan_rovak_clocks(3, 20000, true),
            (std::vector<std::string>{"12:00:00", "12:00:00", "12:00:00"}));
  std::vector<double> starts;
  for (const auto& clock : clocks) starts.push_back(start_at(clock.c_str()));
  EXPECT_TRUE(overlapping_streams(starts, 20000).empty());
}

}  // namespace
}  // namespace wb::study
