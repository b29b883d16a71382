// The seed planner against the generators themselves: where ROVIN's seed
// answers start a fresh program's first pass, planned streams that share no
// draw, and ROVAK clocks whose streams repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "simulation/clock_seeded_generator.h"
#include "simulation/twenty_four_bit_generator.h"
#include "streams/stream_planner.h"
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
  // The cast keeps the 16 bits of a negative answer: -1 becomes 65535.
  generator.set_seed_word(static_cast<std::uint16_t>(answer));
  return generator;
}

// Draws from state 0 to each state, by walking the whole cycle once.
const std::vector<std::uint32_t>& draws_to_state() {
  // The table is built on the first call and kept, so that the tests using it walk the cycle only
  // once between them.
  static const auto table = [] {
    std::vector<std::uint32_t> draws_to(TwentyFourBitGenerator::kStateMask + 1, 0);
    TwentyFourBitGenerator walker;
    walker.set_state(0);
    // The walk stops one draw short of the cycle, because the next would return to state 0 and
    // overwrite its entry, which must stay 0.
    for (std::uint32_t draw = 1; draw < kRovinCycle; ++draw) {
      walker.next_uniform();
      draws_to[walker.state()] = draw;
    }
    return draws_to;
  }();
  return table;
}

TEST(RovinSeeds, EveryAnswerStartsTheFirstPassWhereThePlannerSays) {
  // The counter is an int because a 16-bit one could not pass 32767 to end the loop. The
  // assertions stop at the first wrong answer instead of reporting up to 65536 of them.
  for (int v = -32768; v <= 32767; ++v) {
    const auto answer = static_cast<std::int16_t>(v);
    const std::uint32_t state = first_pass_of_fresh_program(answer).state();
    // No draws come before the first pass, hence the 0. The position is checked against the walked
    // table, then for its spacing, and then by turning it back into the answer.
    const std::uint32_t position = rovin_start_position(answer, 0);
    ASSERT_EQ(position, draws_to_state()[state]) << v;
    ASSERT_EQ(position % kRovinSeedSpacing, 0u) << v;
    ASSERT_EQ(rovin_answer_at(position), answer) << v;
  }
}

TEST(RovinSeeds, ALaterPassStartsWhereTheDrawsBeforeItLeaveTheLowByte) {
  // 255 and 256 lie on either side of the number of values a byte can have, and the last count
  // goes once round the whole cycle and 7 draws further.
  for (const std::uint64_t before :
       std::vector<std::uint64_t>{1, 255, 256, 4000, 80001, kRovinCycle + 7}) {
    for (const int v : {0, 1, -1, 12345, -32768}) {
      const auto answer = static_cast<std::int16_t>(v);
      // The first answer, 4711, is not passed to rovin_start_position, so the match below also
      // shows that a later start depends only on the number of draws before it and its own answer.
      TwentyFourBitGenerator program = first_pass_of_fresh_program(4711);
      program.skip(before);
      // The same order as in a fresh program: the pass's reseed first, then the answer, now on the
      // state that the skipped draws left.
      program.seed_for_pass();
      program.set_seed_word(static_cast<std::uint16_t>(answer));
      const std::uint32_t position = rovin_start_position(answer, before);
      EXPECT_EQ(position, draws_to_state()[program.state()]) << v << " after " << before;
      EXPECT_EQ(rovin_answer_at(position), answer);
    }
  }
}

StreamNeed rovin_need(std::string condition, std::uint64_t draws, int pass = 1,
                      std::uint64_t before = 0) {
  // The empty optional is the given seed, so the planner is free to choose; tests that want a
  // fixed one set it afterwards. The second field, such as "c001 pass 1", is the name that error
  // messages use.
  return {condition,    condition + " pass " + std::to_string(pass),
          pass,         StreamKind::rovin_seed,
          std::nullopt, before,
          draws};
}

// Every state the planned streams draw, by the generator itself: none twice.
void expect_disjoint(const std::vector<PlannedStream>& planned) {
  std::vector<bool> drawn(kRovinCycle, false);
  for (const PlannedStream& stream : planned) {
    TwentyFourBitGenerator generator;
    // Positions count draws from state 0, so skipping that many from there reaches the stream's
    // start.
    generator.set_state(0);
    generator.skip(rovin_start_position(static_cast<std::int16_t>(std::stoi(stream.start)),
                                        stream.draws_before));
    for (std::uint64_t d = 0; d < stream.draws; ++d) {
      // The step comes before the mark, so a start state is not itself a draw. Streams of 256
      // draws from positions 0 and 256 take positions 1 to 256 and 257 to 512 and share nothing.
      generator.next_uniform();
      ASSERT_FALSE(drawn[generator.state()]) << stream.condition << " draw " << d + 1;
      drawn[generator.state()] = true;
    }
  }
}

TEST(RovinSeeds, PlannedStreamsShareNoDrawAndStartNoMultipleOf2To19Apart) {
  struct Case {
    std::vector<StreamNeed> needs;
  };
  // The second case mixes very unequal lengths, 3 draws beside 8,000,000. In the third, second
  // passes begin after an odd number of draws, so their possible starts differ from those of first
  // passes.
  std::vector<Case> cases{
      {{rovin_need("c001", 24000), rovin_need("c002", 24000), rovin_need("c003", 24000),
        rovin_need("c004", 24000)}},
      {{rovin_need("c001", 1000001), rovin_need("c002", 3), rovin_need("c003", 8000000)}},
      // a later pass, 80001 draws in
      {{rovin_need("c001", 80001), rovin_need("c001", 5000, 2, 80001), rovin_need("c002", 80001),
        rovin_need("c002", 5000, 2, 80001)}},
  };
  Case many;
  // 2048 streams of 256 draws are the tightest case: 2048 x 256 = 2^19, so each possible
  // first-pass residue is taken exactly once.
  for (int i = 0; i < 2048; ++i) many.needs.push_back(rovin_need("c" + std::to_string(i), 256));
  cases.push_back(many);
  for (const Case& c : cases) {
    const auto planned = plan_streams({c.needs, false, {}});
    ASSERT_EQ(planned.size(), c.needs.size());
    expect_disjoint(planned);
    // Two starts a multiple of the shift spacing apart leave the same remainder. After sorting,
    // equal remainders are neighbours, so one adjacent pair is enough to show a clash.
    std::vector<std::uint64_t> residues;
    for (const PlannedStream& stream : planned) {
      residues.push_back(rovin_start_position(static_cast<std::int16_t>(std::stoi(stream.start)),
                                              stream.draws_before) %
                         kRovinShiftSpacing);
    }
    std::sort(residues.begin(), residues.end());
    EXPECT_EQ(std::adjacent_find(residues.begin(), residues.end()), residues.end());
  }
}

TEST(RovinSeeds, APlanThatDoesNotFitIsRefusedWithTheCountThatFits) {
  struct Case {
    std::size_t conditions;
    std::uint64_t draws;
    const char* message;
  };
  // The cycle has 2^24 = 16,777,216 draws, which holds three streams of 5,000,000. Sixteen of 2^20
  // would fill it exactly, with no room to move the starts off multiples of 2^19, so one fewer
  // fits. For 256 draws the limit is 2^19 / 256 = 2048 starts.
  const Case cases[] = {
      {4, 5000000, "at most 3 such conditions do"},
      // Streams of 2^20 draws fit end to end, but starts 2^20 apart would be shifts.
      {17, 1048576, "at most 15 such conditions do"},
      {2049, 256, "at most 2048 such conditions do"},  // apart from each other's shifts
      {1, kRovinCycle + 1, "more than ROVIN's whole cycle"},
  };
  for (const Case& c : cases) {
    std::vector<StreamNeed> needs;
    for (std::size_t i = 0; i < c.conditions; ++i)
      needs.push_back(rovin_need("c" + std::to_string(i), c.draws));
    try {
      plan_streams({needs, false, {}});
      // This records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << c.conditions << " x " << c.draws << " fit";
    } catch (const StudyError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

TEST(RovinSeeds, SameSeedGivesEveryConditionOneAnswerPerPass) {
  // The second condition draws the whole cycle, which would leave no room for the others in a plan
  // of separate streams; with the same-seed flag set, sharing is intended and the plan is
  // accepted.
  const auto planned = plan_streams(
      {{rovin_need("c001", 100), rovin_need("c002", kRovinCycle), rovin_need("c003", 100)},
       true,
       {}});
  EXPECT_EQ(planned[0].start, planned[1].start);
  EXPECT_EQ(planned[1].start, planned[2].start);
}

TEST(RovinSeeds, PlansAfterTheStreamsOtherStudiesHoldAndRefusesGivenOnesThatShare) {
  const std::vector<HeldStream> held{
      {"other c001 pass 1", "", {"c001", 1, StreamKind::rovin_seed, "0", 0, 30000}}};
  const auto planned = plan_streams({{rovin_need("c001", 30000)}, false, held});
  // The held stream goes into the check together with the planned one, since the plan must avoid
  // it too.
  std::vector<PlannedStream> all{held[0].stream, planned[0]};
  expect_disjoint(all);

  // The given seed equals the held stream's start, so all ten draws coincide and the message must
  // name draws 1 to 10 on both sides.
  StreamNeed given = rovin_need("c001", 10);
  given.given = "0";
  try {
    plan_streams({{given}, false, held});
    FAIL() << "a given seed inside a held stream";
  } catch (const StudyError& error) {
    EXPECT_NE(std::string(error.what())
                  .find("draws 1 to 10 of other c001 pass 1 are draws 1 to 10 of c001 pass 1"),
              std::string::npos)
        << error.what();
  }
  StreamNeed second = rovin_need("c002", 10);
  second.given = "0";
  // Nothing is held here: the two given seeds clash with each other. That is refused for separate
  // streams and accepted when the same seed is asked for.
  EXPECT_THROW(plan_streams({{given, second}, false, {}}), StudyError);
  EXPECT_NO_THROW(plan_streams({{given, second}, true, {}}));
}

// ---------------------------------------------------------------- ROVAK

TEST(RovakClocks, ClockTextsReadAsTheOptionTakesThem) {
  struct Case {
    const char* text;
    bool valid;
    int seconds_of_seed;  // after rounding
  };
  // Fractions round to the nearest second with halves going up: .49 stays at 43200 and .50 gives
  // 43201. So 23:59:59.50 reaches 86400, the same as 24:00:00. An hour of one digit, minute 60, a
  // trailing blank and an empty text are refused.
  const Case cases[] = {
      {"09:28:24", true, 34104},    {"00:00:00", true, 0},        {"23:59:59", true, 86399},
      {"12:00:00.49", true, 43200}, {"12:00:00.50", true, 43201}, {"23:59:59.50", true, 86400},
      {"24:00:00", true, 86400},    {"9:28:24", false, 0},        {"09:60:00", false, 0},
      {"09:28:24.5", true, 34105},  {"09:28:24 ", false, 0},      {"", false, 0},
  };
  for (const Case& c : cases) {
    const auto time = read_time_of_day(c.text);
    // This must end the test on a mismatch, because the time is dereferenced below.
    ASSERT_EQ(time.has_value(), c.valid) << c.text;
    if (!time) continue;
    // The comparison is exact, so the expected quotient is formed in long double and then rounded
    // to double, as in 43200 / 86400 = 0.5.
    EXPECT_EQ(rovak_start_state(*time),
              static_cast<double>(static_cast<long double>(c.seconds_of_seed) / 86400))
        << c.text;
  }
  EXPECT_EQ(format_clock(34104), "09:28:24");
}

// The first draw whose value an earlier draw had, by keeping every state.
std::uint64_t first_repeat_by_brute_force(double start, std::uint64_t draws) {
  // The constructor wants a clock, but the state is set right after, so the time it gives does not
  // matter.
  ClockSeededGenerator generator([] { return TimeOfDay{}; });
  generator.set_state(start);
  std::unordered_map<double, std::uint64_t> seen;
  for (std::uint64_t d = 1; d <= draws; ++d) {
    // emplace reports false when the value is already there, and d is then the first repeat. Draws
    // count from 1, which leaves 0 free to mean that none was found.
    if (!seen.emplace(generator.next_uniform(), d).second) return d;
  }
  return 0;
}

// The optional is dereferenced unchecked, so the text must be a clock that read_time_of_day
// accepts.
double start_at(const char* clock) { return rovak_start_state(*read_time_of_day(clock)); }

// Zero draws give the start state, so the result for n is the state of the n-th draw.
double state_after_draws(const RovakStream& stream, std::uint64_t draws) {
  double u = stream.start_state;
  for (std::uint64_t d = 0; d < draws; ++d) u = ClockSeededGenerator::step(u);
  return u;
}

TEST(RovakClocks, TheCycleTestSpeaksAtAFixedPointAndNotOnTheLongCycle) {
  // From 09:28:24 every value from draw 84629 on is the same.
  EXPECT_EQ(first_repeat_within(start_at("09:28:24"), 200000), 84630u);
  // The limit includes the repeating draw: 84630 draws reach it, while 84629 end where the fixed
  // value appears for the first time.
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
    // The second of the day is split into hour, minute and second: 34104 gives 9, 568 % 60 = 28
    // and 24.
    const double start = rovak_start_state({second / 3600, second / 60 % 60, second % 60, 0});
    const auto repeat = first_repeat_within(start, 100000);
    // An empty result is mapped to 0, the brute-force count's sign for no repeat.
    EXPECT_EQ(repeat.value_or(0), first_repeat_by_brute_force(start, 100000)) << second;
  }
}

// Whether two streams share a draw, by keeping every state of one.
bool share_by_brute_force(const RovakStream& a, const RovakStream& b) {
  std::unordered_map<double, bool> drawn;
  double u = a.start_state;
  // Each state is entered after its step, so the start state is left out, as it is for b below.
  // The map serves as a set; its values are not read.
  for (std::uint64_t d = 0; d < a.draws; ++d) drawn[u = ClockSeededGenerator::step(u)] = true;
  u = b.start_state;
  for (std::uint64_t d = 0; d < b.draws; ++d) {
    if (drawn.count(u = ClockSeededGenerator::step(u))) return true;
  }
  return false;
}

TEST(RovakClocks, StreamsThatMeetAreFoundWhereverTheyMeet) {
  // Streams that start at the k-th state of a stream of 12:00:00 share its
  // draws from there: within a mark's spacing of either end, and far from
  // both; and streams of other readings, which do not meet it here.
  const double base = start_at("12:00:00");
  // The stream's first draw is draw k + 1 of 12:00:00, because it starts on the state that draw k
  // left.
  const auto from = [&](std::uint64_t k, std::uint64_t draws) {
    double u = base;
    for (std::uint64_t d = 0; d < k; ++d) u = ClockSeededGenerator::step(u);
    return RovakStream{u, draws};
  };
  struct Case {
    RovakStream other;
    std::uint64_t base_draws;
  };
  // The first two cases sit on the boundary: a stream from state 1000 first draws the base's draw
  // 1001, so 1001 base draws share one and 1000 share none. In the seventh, the base ends 100,000
  // draws before the other stream starts.
  const Case cases[] = {
      {from(1000, 10), 1001},
      {from(1000, 10), 1000},
      {from(0, 1), 1},
      {from(200000, 5), 200005},
      {from(150000, 100000), 200000},
      {from(5, 300000), 100000},
      {from(300000, 1000), 200000},
      {{start_at("13:00:00"), 300000}, 300000},
      {{start_at("12:00:01"), 50}, 50},
  };
  for (const Case& c : cases) {
    const RovakStream own{base, c.base_draws};
    // Each pair is tried both ways round, because the held stream and the examined one are handled
    // by different calls, and the answer must not depend on which came first.
    for (const bool own_held : {true, false}) {
      RovakStreamSet set;
      set.hold(own_held ? own : c.other);
      const RovakStream& other = own_held ? c.other : own;
      const auto examined = set.examine(other, {false, true, {}});
      const bool expected = share_by_brute_force(own, c.other);
      ASSERT_EQ(examined.shared.has_value(), expected)
          << c.other.draws << " draws against " << c.base_draws << ", held first: " << own_held;
      if (!expected) continue;
      // The first draw shared, and it is the same state in both.
      const RovakStream& held = own_held ? own : c.other;
      EXPECT_EQ(state_after_draws(other, examined.shared->draw),
                state_after_draws(held, examined.shared->held_draw));
      // Here one stream starts on the other's path, so the earliest shared draw is the first draw
      // of one of them. With from(1000, 10) examined against the base, that is draw 1 against held
      // draw 1001.
      EXPECT_TRUE(examined.shared->draw == 1 || examined.shared->held_draw == 1);
    }
  }
}

TEST(RovakClocks, AStreamThatRepeatsIsToldItsFirstRepeat) {
  RovakStreamSet set;
  // The length decides: the same start with 84629 draws ends just before its repeat and is told
  // none.
  EXPECT_EQ(set.examine({start_at("09:28:24"), 200000}, {}).repeat, 84630u);
  EXPECT_FALSE(set.examine({start_at("09:28:24"), 84629}, {}).repeat);
  EXPECT_EQ(set.examine({start_at("13:25:00"), 200000}, {}).repeat, 116349u);
}

TEST(RovakClocks, PlannedClocksSkipRepeatingStreams) {
  // 100,000 draws go past the repeat at 84630, so 09:28:24 cannot serve. The search starts at
  // second 34103, which is 09:28:23.
  const std::vector<std::uint64_t> three(3, 100000);
  EXPECT_EQ(plan_rovak_clocks(three, false, {}, 34103),
            (std::vector<std::string>{"09:28:23", "09:28:25", "09:28:26"}));
  // Only the condition that draws that far gives 09:28:24 a miss.
  EXPECT_EQ(plan_rovak_clocks({100, 100000, 100}, false, {}, 34103),
            (std::vector<std::string>{"09:28:23", "09:28:25", "09:28:26"}));
  // Here 09:28:24 goes to a condition of only 100 draws, which end long before the repeat, and the
  // long stream takes the next second. In the plan before, the third condition did not go back for
  // the second that had been passed over.
  EXPECT_EQ(plan_rovak_clocks({100, 100, 100000}, false, {}, 34103),
            (std::vector<std::string>{"09:28:23", "09:28:24", "09:28:25"}));
  const std::vector<std::uint64_t> short_ones(3, 20000);
  // Without a first second the search begins at 12:00:00.
  const auto clocks = plan_rovak_clocks(short_ones, false, {});
  EXPECT_EQ(clocks, (std::vector<std::string>{"12:00:00", "12:00:01", "12:00:02"}));
  EXPECT_EQ(plan_rovak_clocks(short_ones, true, {}),
            (std::vector<std::string>{"12:00:00", "12:00:00", "12:00:00"}));
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      EXPECT_FALSE(share_by_brute_force({start_at(clocks[i].c_str()), 20000},
                                        {start_at(clocks[j].c_str()), 20000}));
    }
  }
  // A stream another study holds is passed by.
  EXPECT_EQ(plan_rovak_clocks({20000}, false, {{start_at("12:00:00"), 10}}),
            (std::vector<std::string>{"12:00:01"}));
  // Every reading's stream repeats within 53,997,040 draws: refused at once.
  try {
    // 56,000,000 draws exceed the 53,997,040 within which any reading repeats, so the length alone
    // is enough to refuse the plan.
    plan_rovak_clocks(std::vector<std::uint64_t>(100, 56000000), false, {});
    ADD_FAILURE() << "a plan no reading can serve";
  } catch (const StudyError& error) {
    EXPECT_NE(std::string(error.what()).find("repeats within 53997040 draws"), std::string::npos);
  }
}

TEST(RovakClocks, PlannedClocksSkipExactlyTheSecondsThatRepeatOrMeetAnEarlierOne) {
  constexpr std::uint64_t kDraws = 100000;
  // From 09:28:20 on: 09:28:24's stream repeats at draw 84630.
  constexpr int kFirst = 34100;
  const auto clocks = plan_rovak_clocks(std::vector<std::uint64_t>(12, kDraws), false, {}, kFirst);
  // The first four clocks are 09:28:20 to 09:28:23. The fifth jumps over 09:28:24, so the run
  // below does include a skipped second.
  ASSERT_EQ(clocks[4], "09:28:25");
  std::unordered_map<double, int> drawn;  // state -> the chosen second it belongs to
  // This lives outside the loop over the clocks, so each second from kFirst to the last chosen one
  // is examined once, the skipped ones included.
  int second = kFirst;
  for (const std::string& clock : clocks) {
    const int chosen = ClockSeededGenerator::seconds_from(*read_time_of_day(clock));
    for (; second <= chosen; ++second) {
      const double start = rovak_start_state({second / 3600, second / 60 % 60, second % 60, 0});
      // A second is unusable if its own stream repeats or if it meets a state already drawn; the
      // inner loop is not entered once the first holds.
      bool meets = first_repeat_by_brute_force(start, kDraws) != 0;
      double u = start;
      for (std::uint64_t d = 0; d < kDraws && !meets; ++d)
        meets = drawn.count(u = ClockSeededGenerator::step(u));
      // Both directions are tested: a skipped second must have a reason, and a chosen one must
      // have none. For 34104 the repeat makes meets true, and the chosen second is 34105.
      EXPECT_EQ(meets, second != chosen) << format_clock(second);
    }
    double u = rovak_start_state(*read_time_of_day(clock));
    // The chosen stream is entered only after its own check, or it would meet itself. Skipped
    // seconds are not entered, as their streams are not used.
    for (std::uint64_t d = 0; d < kDraws; ++d) drawn[u = ClockSeededGenerator::step(u)] = chosen;
  }
}

TEST(RovakClocks, TheLatestFirstRepeatIsFrom144947) {
  RovakStreamSet set;
  // One draw more than the expected repeat keeps that repeat inside the stream and would also let
  // a result one draw too late show up.
  EXPECT_EQ(set.examine({start_at("14:49:47"), kLatestFirstRepeat + 1}, {}).repeat,
            kLatestFirstRepeat);
}

}  // namespace
}  // namespace wb::study
