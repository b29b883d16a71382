// Codes 19 to 27: worked examples, the F-ratio's groups and its change of
// N, the right ends of the intervals, and the zero divisors.

#include <cmath>
#include <cstring>

#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

const std::vector<float> kOneToFive{1, 2, 3, 4, 5};

struct InferenceTest : ::testing::Test {
  StatisticsBench bench;
  InferenceInputs& inputs = bench.state.inference;
  StatScratch& scratch = bench.state.sampling.scratch;

  // Runs codes in turn within one sampling.
  std::vector<double> sampling(const std::vector<float>& sample, const std::vector<int>& codes) {
    bench.load(sample);
    std::vector<double> values;
    for (int code : codes) values.push_back(bench.run(code));
    return values;
  }
};

TEST_F(InferenceTest, TStatistics) {
  EXPECT_TRUE(matches(sampling(kOneToFive, {19})[0], 3 * std::sqrt(2.0), 1e-7));
  EXPECT_TRUE(matches(sampling(kOneToFive, {20})[0], std::sqrt(5.0) * 3 * 1.075 / 2, 1e-7));
}

TEST_F(InferenceTest, IntervalEndPointsAfterTheirLeftEnds) {
  inputs.t_mean_quantile = 2;
  inputs.t_robust_quantile = 2;
  inputs.chi2_low_quantile = 0.5f;
  inputs.chi2_high_quantile = 10;
  const std::vector<double> v = sampling(kOneToFive, {21, 22, 23, 24, 25, 26});
  const double robust = 4 / (std::sqrt(5.0) * 1.075);
  EXPECT_TRUE(matches(v[0], 3 - std::sqrt(2.0), 1e-7));
  EXPECT_TRUE(matches(v[1], 3 + std::sqrt(2.0), 1e-7));
  EXPECT_TRUE(matches(v[2], 3 - robust, 1e-7));
  EXPECT_TRUE(matches(v[3], 3 + robust, 1e-7));
  EXPECT_TRUE(matches(v[4], 1, 1e-7));   // (N - 1) sd^2 = 10, over 10
  EXPECT_TRUE(matches(v[5], 20, 1e-7));  // over 0.5
}

TEST_F(InferenceTest, FRatioTakesItsGroupsInBufferOrder) {
  inputs.numerator_size = 3;
  inputs.denominator_size = 3;
  const std::vector<float> sample{1, 2, 3, 2, 4, 6};
  // (1 2 3) variance 1, (2 4 6) variance 4.
  EXPECT_TRUE(matches(sampling(sample, {27})[0], 4, 1e-6));
  EXPECT_EQ(bench.buffer(), sample);
  // Sorted first: (1 2 2) variance 1/3, (3 4 6) variance 7/3.
  EXPECT_TRUE(matches(sampling(sample, {2, 27})[1], 7, 1e-6));
}

TEST_F(InferenceTest, FRatioLeavesNAtBothGroups) {
  inputs.numerator_size = 5;
  inputs.denominator_size = 5;
  std::vector<float> sample;
  for (int i = 1; i <= 20; ++i) sample.push_back(static_cast<float>(i % 7) * (i > 5 ? 3 : 1));
  const std::vector<double> v = sampling(sample, {27, 1});
  // X(1..5) = 1..5 (variance 2.5), X(6..10) = 3 * (6 0 1 2 3) (variance 9 * 5.3).
  EXPECT_TRUE(matches(v[0], 9 * 5.3 / 2.5, 1e-6));
  EXPECT_EQ(bench.state.sample().sample_size(), 10);
  double first_ten = 0;
  for (int i = 0; i < 10; ++i) first_ten += sample[static_cast<std::size_t>(i)];
  EXPECT_TRUE(matches(v[1], first_ten / 10, 1e-7));
}

TEST_F(InferenceTest, FRatioWorkingValues) {
  inputs.numerator_size = 3;
  inputs.denominator_size = 3;
  sampling({1, 2, 3, 2, 4, 6}, {27});
  EXPECT_EQ(scratch.first_group_mean, 2);
  EXPECT_EQ(scratch.first_group_variance, 1);
  EXPECT_EQ(scratch.mean, 3);  // of all six values
}

// A right end without its left end in the sampling computes its values
// from the current sample, reordering nothing and writing nothing else, and
// gives what it gives right after its left end. The quicksort that a NaN
// calls for can move values again on the second sort of code 23's steps
// (its hinge width's), and the median the left end uses is the one after
// it: NaN 1 1 2 3 has the median 2 after one sort, 1 after two.
TEST_F(InferenceTest, RightEndsDoNotReadAnEarlierSample) {
  inputs.t_mean_quantile = 2;
  inputs.t_robust_quantile = 2;
  inputs.chi2_low_quantile = 0.5f;
  const std::vector<float> earlier{100, 300, 200, 400, 500, 900};
  const std::vector<std::vector<float>> samples{
      {5, 1, 4, 2, 3}, {kNaNf, 1, 1, 2, 3}, {3, kNaNf, -0.0f, 1, 0.0f, 7}};
  for (const std::vector<float>& current : samples) {
    for (int code : {22, 24, 26}) {
      const int left = code - 1;
      const double expected = sampling(current, {left, code})[1];

      sampling(earlier, {left, 10, 1});  // leaves the earlier sample's values
      bench.load(current);
      const StatScratch before = scratch;
      bench.state.sampling.results.store(left, -7);
      const double fresh = bench.run(code);
      EXPECT_TRUE(same_bits(fresh, expected))
          << "code " << code << ", " << fresh << " for " << expected;
      EXPECT_TRUE(same_bits(bench.buffer(), current)) << "code " << code;
      EXPECT_TRUE(same_scratch(before, scratch)) << "code " << code;
      EXPECT_EQ(bench.state.sampling.results.value(left), -7) << "code " << code;
    }
  }
}

// The median no longer describes the sample once the MAD has replaced it.
TEST_F(InferenceTest, RobustRightEndAfterTheMad) {
  inputs.t_robust_quantile = 0;  // the end point is the median itself
  EXPECT_EQ(sampling({2, 4, 6, 8, 200}, {23, 10, 24})[2], 6);
  EXPECT_EQ(bench.state.sampling.scratch.median, 2);  // still the deviations'
}

// A changed N makes earlier values stale: the hinge width of six values is
// not that of the four the F-ratio leaves.
TEST_F(InferenceTest, RobustRightEndAfterFRatioChangedN) {
  inputs.t_robust_quantile = 1;
  inputs.numerator_size = 2;
  inputs.denominator_size = 2;
  const std::vector<float> sample{9, 1, 5, 3, 40, 20};
  const double after = sampling(sample, {8, 27, 24})[2];
  const double four_values = sampling({9, 1, 5, 3}, {23, 24})[1];
  EXPECT_EQ(after, four_values);
}

// Sorting does not matter: the mean summed before a sort still describes
// the sample, so the right end uses it (here it differs from a fresh sum
// over the sorted buffer).
TEST_F(InferenceTest, StandardRightEndReusesMeanAcrossASort) {
  inputs.t_mean_quantile = 0;
  const std::vector<double> v = sampling({1e8f, 1, -1e8f, 1}, {1, 2, 22});
  EXPECT_EQ(v[0], 0.25);
  EXPECT_EQ(v[2], 0.25);
  EXPECT_EQ(sampling({1e8f, 1, -1e8f, 1}, {2, 22})[1], 0);
}

TEST_F(InferenceTest, ZeroDivisors) {
  struct Case {
    const char* name;
    std::vector<float> sample;
    int code;
    double expected;
  };
  inputs.chi2_low_quantile = 0;
  inputs.chi2_high_quantile = 0;
  const Case cases[] = {
      {"one value, code 19", {4}, 19, kNaN},
      {"one value, code 21", {4}, 21, kNaN},
      {"one value, code 25", {4}, 25, kNaN},
      {"all equal, code 19", {4, 4, 4}, 19, kInf},
      {"all zero, code 19", {0, 0, 0}, 19, kNaN},
      {"zero hinge width, code 20", {1, 4, 4, 4, 9}, 20, kInf},
      {"chi-square quantile 0, code 25", {1, 2, 3}, 25, kInf},
      {"chi-square quantile never entered, code 26", {1, 2, 3}, 26, kInf},
  };
  for (const Case& c : cases) {
    StatisticsBench fresh;
    fresh.state.inference = inputs;
    fresh.load(c.sample);
    EXPECT_TRUE(matches(fresh.run(c.code), c.expected, 0)) << c.name;
  }
}

TEST_F(InferenceTest, FRatioDegenerateGroups) {
  struct Case {
    const char* name;
    float numerator, denominator;
    std::vector<float> sample;
  };
  const Case cases[] = {
      {"denominator all equal", 3, 3, {2, 2, 2, 1, 5, 9}},
      {"numerator of one value", 1, 3, {1, 2, 3, 4}},
      {"denominator of one value", 3, 1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    inputs.numerator_size = c.numerator;
    inputs.denominator_size = c.denominator;
    EXPECT_FALSE(std::isfinite(sampling(c.sample, {27})[0])) << c.name;
  }
}

TEST_F(InferenceTest, SortingAndOrderKeepingCodes) {
  inputs = {2, 2, 0.5f, 10, 3, 3};
  const std::vector<float> sample{3, -1, 2, 8, 0, 5};
  for (int code : {19, 21, 22, 24, 25, 26, 27}) {
    sampling(sample, {code});
    EXPECT_EQ(bench.buffer(), sample) << "code " << code;
  }
  for (int code : {20, 23}) {
    sampling(sample, {code});
    EXPECT_EQ(bench.buffer(), (std::vector<float>{-1, 0, 2, 3, 5, 8})) << "code " << code;
  }
}

}  // namespace
}  // namespace wb::stats_test
