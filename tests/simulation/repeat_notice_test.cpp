// The repeat notice: a pass is told exactly when one of its draws returns
// the value an earlier draw of the pass returned, with that draw and the
// sampling that made it; never otherwise.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "simulation/clock_seeded_generator.h"
#include "simulation/repeat_watch.h"
#include "tests/simulation/rovak_golden_table.h"
#include "tests/simulation/rovak_reference_step.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

// ------------------------------------------------------------ streams made up

// A tail of `tail` states met once (the start among them), then a cycle of
// `length` states.
struct TailAndCycle {
  static constexpr std::uint64_t kTailBase = std::uint64_t{1} << 40;
  std::uint64_t tail = 0;
  std::uint64_t length = 1;
  std::uint64_t start() const { return tail > 0 ? kTailBase : 0; }
  std::uint64_t operator()(std::uint64_t state) const {
    if (state < kTailBase) return (state + 1) % length;
    const std::uint64_t next = state - kTailBase + 1;
    return next < tail ? kTailBase + next : 0;
  }
};

// The first draw that returns an earlier draw's value, by remembering them all.
std::optional<std::uint64_t> first_repeat_by_brute_force(const TailAndCycle& stream,
                                                         std::uint64_t draws) {
  std::unordered_set<std::uint64_t> met;
  std::uint64_t state = stream.start();
  for (std::uint64_t draw = 1; draw <= draws; ++draw) {
    state = stream(state);
    if (!met.insert(state).second) return draw;
  }
  return std::nullopt;
}

// How many draws each sampling takes, over and over: {1}, {7}, {0, 5}, ...
struct Pass {
  std::uint64_t draws;
  std::vector<std::uint64_t> per_sampling;
};

// The watch over a pass of `pass.draws` draws; the sampling that made each
// draw is noted on the way, so the truth is known without the watch.
TEST(RepeatWatch, FindsTheFirstRepeatAndItsSamplingExactly) {
  const TailAndCycle streams[] = {
      {0, 1},
      {1, 1},
      {5, 1},
      {0, 2},
      {3, 2},
      {0, 3},
      {100, 64},
      {84629, 1},
      {131072, 3},
      {1000, kKeepSpacing},
      {1000, kKeepSpacing + 1},
      {0, kKeepSpacing + 1},
      {16383, 16385},
      {39330, 77019},
      {20000, 100000},
      {0, 150000},
  };
  const std::vector<std::vector<std::uint64_t>> layouts = {{1}, {7}, {1000}, {0, 5}, {3, 0, 0}};
  for (const TailAndCycle& stream : streams) {
    const std::uint64_t repeat = std::max<std::uint64_t>(stream.tail, 1) + stream.length;
    for (const std::uint64_t draws :
         {repeat - 1, repeat, repeat + 1, repeat + 3000, 3 * repeat + kLatestFinding}) {
      const std::optional<std::uint64_t> truth = first_repeat_by_brute_force(stream, draws);
      ASSERT_EQ(truth.has_value(), draws >= repeat);
      for (const std::vector<std::uint64_t>& layout : layouts) {
        RepeatWatch<TailAndCycle> watch(stream);
        std::uint64_t state = stream.start();
        watch.start(state);
        std::int64_t sampling = 0;
        std::int64_t sampling_of_truth = 0;
        for (std::uint64_t drawn = 0; drawn < draws; ++sampling) {
          const std::uint64_t size = layout[static_cast<std::size_t>(sampling) % layout.size()];
          watch.sampling_starts(sampling + 1);
          for (std::uint64_t k = 0; k < size && drawn < draws; ++k) {
            state = stream(state);
            watch.drew(state);
            if (++drawn == truth) sampling_of_truth = sampling + 1;
          }
        }
        const std::optional<FirstRepeat> found = watch.first_repeat(state);
        const std::string what = "tail " + std::to_string(stream.tail) + ", cycle " +
                                 std::to_string(stream.length) + ", " + std::to_string(draws) +
                                 " draws, samplings of " + std::to_string(layout[0]) + "...";
        ASSERT_EQ(found.has_value(), truth.has_value()) << what;
        if (!truth) continue;
        EXPECT_EQ(found->draw, *truth) << what;
        EXPECT_EQ(found->sampling, sampling_of_truth) << what;
        EXPECT_EQ(watch.draws(), draws) << what;
      }
    }
  }
}

TEST(RepeatWatch, AStoppedWatchCountsAndFindsNothing) {
  const TailAndCycle stream{0, 1};
  RepeatWatch<TailAndCycle> watch(stream);
  watch.start(stream.start());
  watch.stop();
  for (int k = 0; k < 100; ++k) watch.drew(stream(0));
  EXPECT_EQ(watch.draws(), 100u);
  EXPECT_FALSE(watch.first_repeat(0));
}

// ------------------------------------------------------------ ROVAK's streams

using testing::ReferenceStep;

TEST(ReferenceStep, GivesTheGoldenDraws) {
  const ReferenceStep step;
  double u = testing::kGoldenSeed;
  for (double expected : testing::kGoldenDraws) {
    u = step(u);
    ASSERT_EQ(u, expected);
  }
}

// The first repeat of the stream from `seed` on the reference step, by
// Floyd's test: draw max(tail, 1) + cycle.
std::uint64_t first_repeat_by_reference(double seed) {
  const ReferenceStep step;
  double slow = step(seed);
  double fast = step(step(seed));
  while (slow != fast) {
    slow = step(slow);
    fast = step(step(fast));
  }
  std::uint64_t tail = 0;
  for (slow = seed; slow != fast; ++tail) {
    slow = step(slow);
    fast = step(fast);
  }
  std::uint64_t cycle = 1;
  for (fast = step(slow); fast != slow; ++cycle) fast = step(fast);
  return std::max<std::uint64_t>(tail, 1) + cycle;
}

// The same for a stream that enters a cycle of `cycle` draws known to the
// reference: the tail ends at the first state that comes back `cycle`
// draws later.
std::uint64_t first_repeat_by_reference(double seed, std::uint64_t cycle) {
  const ReferenceStep step;
  double here = seed;
  double ahead = seed;
  for (std::uint64_t k = 0; k < cycle; ++k) ahead = step(ahead);
  std::uint64_t tail = 0;
  for (; here != ahead; ++tail) {
    here = step(here);
    ahead = step(ahead);
  }
  return std::max<std::uint64_t>(tail, 1) + cycle;
}

// The usual cycle, walked on the reference step from its smallest state.
std::uint64_t usual_cycle_by_reference() {
  static const std::uint64_t length = [] {
    const ReferenceStep step;
    constexpr double kSmallest = 0x1.bc5085p-27;
    std::uint64_t n = 1;
    for (double u = step(kSmallest); u != kSmallest; u = step(u)) ++n;
    return n;
  }();
  return length;
}

std::string rovak_notice(const char* seed, std::uint64_t draw, std::int64_t sampling) {
  return std::string("rovak: the uniform stream of this pass (seed ") + seed +
         ") repeats from draw " + std::to_string(draw) + " on (sampling " +
         std::to_string(sampling) + "), so its later samples repeat earlier ones";
}

// A uniform pass of `draws` values in samplings of `size` (the last one
// shorter); its notice.
std::string notice_of_uniform_pass(const TimeOfDay& clock, std::uint64_t draws,
                                   std::uint64_t size) {
  testing::Simulation simulation(testing::kRovakEdition);
  simulation.seed_rovak_at(clock);
  for (std::uint64_t left = draws; left > 0;) {
    const std::uint64_t count = std::min(left, size);
    simulation.generate(1, static_cast<float>(count));
    left -= count;
  }
  EXPECT_EQ(simulation.state.uniform->pass_draws(), draws);
  return simulation.state.uniform->repeat_notice();
}

TEST(RovakNotice, NamesTheFirstRepeatingDrawAndItsSampling) {
  struct Case {
    const char* seed;
    TimeOfDay clock;
    std::uint64_t repeat;  // what the reference gives
    std::uint64_t size;    // values per sampling
    bool on_usual_cycle;
    bool by_reference = true;
  };
  const Case cases[] = {
      // A cycle of 77,019 draws entered at draw 39,330.
      {"13:25:00", {13, 25, 0, 0}, 116349, 1000, false},
      {"13:25:00", {13, 25, 0, 0}, 116349, 1, false},
      // The fixed point 0.9181997 from draw 84,629 on.
      {"09:28:24", {9, 28, 24, 0}, 84630, 10000, false},
      // The usual cycle of 22,356,978 draws, entered at draw 16,806,475.
      {"12:00:00", {12, 0, 0, 0}, 39163453, 1 << 20, true},
      // The latest first repeat of all, with the most distinguished states
      // met before it (as rovak_stream_survey finds).
      {"14:49:47", {14, 49, 47, 0}, 53997040, 1 << 20, true, false},
  };
  for (const Case& c : cases) {
    const double seed = ClockSeededGenerator::seed_from(c.clock);
    if (c.by_reference) {
      ASSERT_EQ(c.on_usual_cycle ? first_repeat_by_reference(seed, usual_cycle_by_reference())
                                 : first_repeat_by_reference(seed),
                c.repeat)
          << c.seed;
    }
    const auto sampling = static_cast<std::int64_t>((c.repeat + c.size - 1) / c.size);
    EXPECT_EQ(notice_of_uniform_pass(c.clock, c.repeat - 1, c.size), "") << c.seed;
    EXPECT_EQ(notice_of_uniform_pass(c.clock, c.repeat, c.size),
              rovak_notice(c.seed, c.repeat, sampling))
        << c.seed;
  }
  // 200,000 draws from 13:25:00, one a sampling; a new pass is watched anew.
  testing::Simulation simulation(testing::kRovakEdition);
  simulation.seed_rovak_at({13, 25, 0, 0});
  for (int j = 0; j < 200000; ++j) simulation.generate(1, 1);
  EXPECT_EQ(simulation.state.uniform->repeat_notice(), rovak_notice("13:25:00", 116349, 116349));
  simulation.state.uniform->seed_for_pass();
  simulation.generate(1, 100000);
  EXPECT_EQ(simulation.state.uniform->repeat_notice(), "");
}

TEST(RovakNotice, AGeometricValueGoingRoundItsCycleIsTold) {
  // From 13:07:43 the first value draws until its own cycle test fires, far
  // beyond the first repeat.
  testing::Simulation simulation(testing::kRovakEdition);
  simulation.parameters().p = 1e-9;
  simulation.generate(15, 1);
  EXPECT_EQ(
      simulation.state.uniform->repeat_notice(),
      rovak_notice("13:07:43",
                   first_repeat_by_reference(testing::kGoldenSeed, usual_cycle_by_reference()), 1));
}

// The cycles the 86,401 start states lead into, by their smallest state
// (tests/simulation/rovak_stream_survey.cpp finds them from every start
// state). The watch finds a repeat in time on each: a cycle longer than the
// keep spacing has a distinguished state in every kLatestFinding draws.
TEST(RovakNotice, EveryCycleOfTheClockStreamsIsFoundInTime) {
  const struct {
    double smallest;
    std::uint64_t length;
  } cycles[] = {
      {0x1.bc5085p-27, 22356978}, {0x1.d3e75p-26, 3039773},    {0x1.be4a95p-25, 3830342},
      {0x1.4a8973dp-21, 5004232}, {0x1.6ebc574cp-21, 2926411}, {0x1.0431bce9cp-18, 674295},
      {0x1.113510fp-22, 7069924}, {0x1.d61e44a82395p-1, 1},    {0x1.0903d2ap-22, 302159},
      {0x1.048eed013p-15, 77019}, {0x1.2818e6efp-20, 97274},
  };
  for (const auto& cycle : cycles) {
    double u = cycle.smallest;
    std::uint64_t length = 0;
    std::uint64_t first_distinguished = 0, last_distinguished = 0, longest_run = 0;
    bool distinguished_met = false;
    double smallest = u;
    do {
      if (is_distinguished(ClockSeededGenerator::key_of(u))) {
        if (!distinguished_met) first_distinguished = length;
        longest_run = std::max(longest_run, length - last_distinguished);
        last_distinguished = length;
        distinguished_met = true;
      }
      smallest = std::min(smallest, u);
      u = ClockSeededGenerator::step(u);
      ++length;
    } while (u != cycle.smallest && length <= cycle.length);
    EXPECT_EQ(length, cycle.length);
    EXPECT_EQ(smallest, cycle.smallest);
    if (cycle.length <= kKeepSpacing) continue;
    ASSERT_TRUE(distinguished_met) << cycle.length;
    longest_run = std::max(longest_run, length - last_distinguished + first_distinguished);
    EXPECT_LE(longest_run, kLatestFinding) << cycle.length;
  }
}

}  // namespace
}  // namespace wb
