// The kept values of the statistics (the sums, two sets kept under the
// buffer's values and N so that the F-ratio's N changes keep them, worked
// out together in one pass with those the previous sampling asked for; the
// sorted state; the medians and hinges of the sorted sample and of its
// deviations) and the MAD's deviations taken by rank against a fresh
// computation: two states run the same random sessions, one keeping what it
// may and taking ranks, the other made to forget it before every handler,
// working each sum out alone and sorting the deviations. After every
// handler the result table, StatScratch, N and the sample buffer must agree
// bit for bit.
//
// The sessions wander into the corners: ties, zeros of both signs, NaN and
// infinities (so the quicksort runs and moves values again), N from 0 to
// 2000 and N that is not whole (positions past floor(N) holding an earlier
// sample's values), codes 1-27 in random order with repeats, right ends
// before or without their left ends, the F-ratio anywhere with any group
// sizes (changing N for the rest of the pass), and several samplings per
// pass.

#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

constexpr std::uint64_t kSeed = 20261220;
constexpr int kPassesPerEdition = 1500;

class SessionMaker {
 public:
  explicit SessionMaker(std::uint64_t seed) : engine_(seed) {}

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }
  template <typename T>
  T pick(std::initializer_list<T> choices) {
    return choices.begin()[uniform(0, static_cast<int>(choices.size()) - 1)];
  }

  float sample_size() {
    switch (uniform(0, 9)) {
      case 0:
        return pick<float>({0, 0.4f, 0.5f, 0.75f, -2});
      case 1:
        return static_cast<float>(uniform(41, 2000));
      case 2:
      case 3:
        return static_cast<float>(uniform(0, 40)) + pick<float>({0.5f, 0.25f, 0.75f, 0.4999f});
      case 4:
        return static_cast<float>(uniform(41, 1200)) + pick<float>({0.5f, 0.25f});
      default:
        return static_cast<float>(uniform(1, 40));
    }
  }

  // The kinds of value one sample draws from, and how often.
  struct Palette {
    double nan, infinity, zero, tie, huge;
  };
  Palette palette() {
    return {pick<double>({0, 0, 0.02, 0.3}), pick<double>({0, 0.05}), pick<double>({0, 0.1, 0.5}),
            pick<double>({0, 0.3, 0.9}), pick<double>({0, 0.2})};
  }
  float value(const Palette& p) {
    if (chance(p.nan)) return std::numeric_limits<float>::quiet_NaN();
    if (chance(p.infinity)) return chance(0.5) ? INFINITY : -INFINITY;
    if (chance(p.zero)) return chance(0.5) ? 0.0f : -0.0f;
    if (chance(p.tie)) return static_cast<float>(uniform(-3, 3));
    if (chance(p.huge)) return (chance(0.5) ? 1e8f : -1e8f) + static_cast<float>(uniform(-2, 2));
    return std::normal_distribution<float>(0, 100)(engine_);
  }

  InferenceInputs inputs(float n) {
    auto group = [&] {
      return pick<float>({1, 2, 3, 0, -1, 2.5f, n / 2, n, n + 3, static_cast<float>(uniform(0, 60)),
                          std::floor(n / 3) + 0.5f});
    };
    return {pick<float>({0, 1.96f, -2, 12.7f}),
            pick<float>({0, 1.96f, 2, -0.5f}),
            pick<float>({0, 0.5f, 913.3f}),
            pick<float>({0, 10, 1088.5f}),
            group(),
            group()};
  }

  std::vector<int> choices(int max_length) {
    std::vector<int> codes;
    const int length = uniform(1, max_length);
    for (int k = 0; k < length; ++k) {
      if (!codes.empty() && chance(0.2)) {
        codes.push_back(codes[static_cast<std::size_t>(uniform(0, k - 1))]);  // a repeat
      } else {
        codes.push_back(chance(0.25) ? pick<int>({22, 24, 26, 27, 10, 6}) : uniform(1, 27));
      }
    }
    return codes;
  }

 private:
  std::mt19937_64 engine_;
};

// Everything a handler may write, compared between the two states.
::testing::AssertionResult agree(const SamplingRecords& kept, const SamplingRecords& fresh) {
  for (int code = 0; code <= kHighestMenuCode; ++code)
    if (!same_bits(kept.results.value(code), fresh.results.value(code)))
      return ::testing::AssertionFailure()
             << "result of code " << code << ": " << kept.results.value(code) << " kept, "
             << fresh.results.value(code) << " fresh";
  if (!same_scratch(kept.scratch, fresh.scratch))
    return ::testing::AssertionFailure() << "StatScratch differs";
  if (!same_bits(kept.sample.sample_size(), fresh.sample.sample_size()))
    return ::testing::AssertionFailure() << "N differs";
  if (kept.sample.positions() != fresh.sample.positions())
    return ::testing::AssertionFailure() << "buffer sizes differ";
  if (std::memcmp(kept.sample.data(), fresh.sample.data(), kept.sample.positions() * sizeof(float)))
    return ::testing::AssertionFailure() << "buffers differ";
  return ::testing::AssertionSuccess();
}

struct Counts {
  int passes = 0, samples = 0, dispatches = 0;
};

void run_sessions(const Edition& edition, std::uint64_t seed, Counts& counts) {
  SessionMaker make(seed);
  StatisticsBench kept(edition);
  StatisticsBench fresh(edition);
  fresh.state.sampling.workspace.deviations_by_rank = false;
  for (int pass = 0; pass < kPassesPerEdition; ++pass) {
    // A pass: N from the source's set-up, the inputs entered with the
    // choices, then samplings; the F-ratio's N carries on to the pass's
    // later samplings.
    float n = make.sample_size();
    const InferenceInputs inputs = make.inputs(n);
    const std::vector<int> codes = make.choices(12);
    kept.state.inference = fresh.state.inference = inputs;
    const int samplings = make.uniform(1, 4);
    std::ostringstream trace;
    trace << edition.name << " pass " << pass << ": N " << n << ", codes";
    for (int code : codes) trace << ' ' << code;
    trace << ", group sizes " << inputs.numerator_size << ' ' << inputs.denominator_size;
    SCOPED_TRACE(trace.str());
    for (int j = 1; j <= samplings; ++j) {
      const SessionMaker::Palette palette = make.palette();
      std::vector<float> values(static_cast<std::size_t>(loop_turns(n)));
      for (float& v : values) v = make.value(palette);
      kept.load(values, n);
      fresh.load(values, n);
      ++counts.samples;
      for (std::size_t k = 0; k < codes.size(); ++k) {
        kept.run(codes[k]);
        fresh.state.sampling.workspace.forget_kept_values();
        fresh.run(codes[k]);
        ++counts.dispatches;
        ASSERT_TRUE(agree(kept.state.sampling, fresh.state.sampling))
            << "sampling " << j << ", after code " << codes[k] << " at position " << k + 1;
      }
      n = kept.state.sample().sample_size();
    }
    ++counts.passes;
  }
}

TEST(KeptValues, AgreeWithAFreshComputation) {
  Counts counts;
  run_sessions(kRovak, kSeed, counts);
  run_sessions(kRovin, kSeed + 1, counts);
  std::printf("%d choice lists, %d samples, %d dispatches\n", counts.passes, counts.samples,
              counts.dispatches);
}

}  // namespace
}  // namespace wb::stats_test
