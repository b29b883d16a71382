// Codes 1 to 18: values worked out by hand, the steps-first protocol, the
// MAD's use of the result matrix, and the order effects of sorting.

#include <bit>
#include <cmath>

#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

struct Expected {
  int code;
  double value;
  double tolerance;  // relative; 0 for exact
};

constexpr float kAsManyAsValues = -1;

struct SampleCase {
  const char* name;
  std::vector<float> sample;
  std::vector<Expected> results;
  float n = kAsManyAsValues;  // N, when it is not the number of values
};

constexpr double kSingle = 1e-7;  // one rounding to single precision

// Each code runs on its own fresh copy of the sample, in acquisition order.
TEST(LocationScale, HandComputedValues) {
  const SampleCase cases[] = {
      {"4 1 3 2 10",
       {4, 1, 3, 2, 10},
       {{1, 4, 0},
        {2, 3, 0},
        {3, 4, 0},                     // g = 0 below ten values
        {4, 3, 0},                     // g = 1: (2 + 3 + 4) / 3
        {5, 3, 0},                     // 0.5 * 3 + 0.25 * (2 + 4)
        {6, 2.570649895178197, 1e-6},  // several single roundings,
        {7, 9, 0},
        {8, 2, 0},
        {9, static_cast<double>(2.4f), 0},
        {10, 1, 0},  // deviations 0 1 1 2 7
        {11, std::sqrt(12.5), kSingle},
        {12, 12.5, 2 * kSingle},
        {13, 1, 0},
        {14, 2, 0},
        {15, 3, 0},
        {16, 10, 0},
        {17, 4, 0},
        {18, 3, 0}}},
      {"5 3",
       {5, 3},
       {{1, 4, 0},
        {2, 4, 0},
        {3, 4, 0},
        {4, 4, 0},
        {5, 4, 0},
        {6, 4, 0},
        {7, 2, 0},
        {8, 2, 0},
        {9, 1, 0},
        {10, 1, 0},
        {11, std::sqrt(2.0), kSingle},
        {13, 3, 0},
        {14, 5, 0},
        {15, kNaN, 0},
        {16, 5, 0},
        {17, 3, 0},
        {18, kNaN, 0}}},
      {"2 4 6 8 200", {2, 4, 6, 8, 200}, {{2, 6, 0}, {10, 2, 0}, {6, 5.141299790356394, 1e-6}}},
      {"7 7 7 9: MAD 0, the window holds the 7s", {7, 7, 7, 9}, {{10, 0, 0}, {6, 7, 0}}},
      {"one value",
       {2.5f},
       {{1, 2.5, 0},
        {2, 2.5, 0},
        {3, 2.5, 0},
        {4, 2.5, 0},
        {5, 2.5, 0},
        {6, 2.5, 0},
        {7, 0, 0},
        {8, 0, 0},
        {9, 0, 0},
        {10, 0, 0},
        {11, kNaN, 0},  // 0 / (N - 1)
        {12, kNaN, 0},
        {13, 2.5, 0},
        {14, kNaN, 0},
        {15, kNaN, 0},
        {16, 2.5, 0},
        {17, kNaN, 0},
        {18, kNaN, 0}}},
      {"three values", {3, 9, 6}, {{15, 9, 0}, {18, 3, 0}, {14, 6, 0}, {17, 6, 0}}},
      {"no values", {}, {{1, kNaN, 0}, {2, kNaN, 0}, {7, kNaN, 0}, {13, kNaN, 0}, {16, kNaN, 0}}},
      {"nine values: the 10% trimmed mean keeps all",
       {9, 8, 7, 6, 5, 4, 3, 2, 100},
       {{3, 16, 0}, {4, 6, 0}}},  // midmean: X(3..7) of 2..9, 100
      // N = 3.5: sums and the MAD's deviations run over X(1..3), the sort
      // covers X(1..4), and X(4) (-10, not of this sample) is no order
      // statistic. Deviations 10 0 10 beside -10 sort to -10 0 10 10.
      {"N = 3.5 beside an earlier value",
       {-40, -30, -20, -10},
       {{1, -90 / 3.5, kSingle},
        {2, -30, 0},  // X(round(2.25))
        {10, 0, 0},
        {7, kNaN, 0},
        {13, -40, 0},
        {14, -30, 0},
        {15, -20, 0},   // position 3 lies within 3.5
        {16, kNaN, 0},  // position 4 does not
        {17, -30, 0},   // round(2.5) = 2
        {18, -30, 0}},  // round(1.5) = 2
       3.5f},
      {"N = 2.5: positions 3 and round(0.5) hold nothing",
       {3, 1, 2},
       {{7, 2, 0}, {13, 1, 0}, {14, 3, 0}, {15, kNaN, 0}, {16, 3, 0}, {17, 3, 0}, {18, kNaN, 0}},
       2.5f},
  };
  for (const SampleCase& c : cases) {
    for (const Expected& e : c.results) {
      StatisticsBench bench;
      bench.load(c.sample, c.n == kAsManyAsValues ? static_cast<float>(c.sample.size()) : c.n);
      EXPECT_TRUE(matches(bench.run(e.code), e.value, e.tolerance))
          << c.name << ", code " << e.code;
    }
  }
}

TEST(LocationScale, TwentyValuesTrimTwoAndFiveFromEachEnd) {
  StatisticsBench bench;
  std::vector<float> squares;
  for (int i = 20; i >= 1; --i) squares.push_back(static_cast<float>(i * i));
  bench.load(squares);
  EXPECT_EQ(bench.run(3), 131.5);  // X(3..18) of the sorted squares
  bench.load(squares);
  EXPECT_EQ(bench.run(4), 118.5);  // X(6..15)
}

TEST(LocationScale, MadPutsTheSortedSampleBack) {
  StatisticsBench bench;
  bench.load({8, 200, 2, 6, 4});
  EXPECT_EQ(bench.run(10), 2);
  const std::vector<float> sorted{2, 4, 6, 8, 200};
  EXPECT_EQ(bench.buffer(), sorted);
  // Median and hinges now describe the deviations 0 2 2 4 194.
  EXPECT_EQ(bench.state.sampling.scratch.median, 2);
  EXPECT_EQ(bench.state.sampling.scratch.lower_hinge, 2);
  EXPECT_EQ(bench.state.sampling.scratch.upper_hinge, 4);
  EXPECT_EQ(bench.state.sampling.scratch.mad, 2);
}

TEST(LocationScale, BiweightLeavesItsWorkingValues) {
  StatisticsBench bench;
  bench.load({2, 4, 6, 8, 200});
  bench.run(6);
  const StatScratch& s = bench.state.sampling.scratch;
  EXPECT_EQ(s.biweight_center, 6);
  EXPECT_EQ(s.mad, 2);
  EXPECT_NEAR(s.biweight_weight_sum, 64.0 / 81 + 2 * 1225.0 / 1296 + 1, 1e-6);
  EXPECT_EQ(bench.buffer(), (std::vector<float>{2, 4, 6, 8, 200}));
}

// In single precision 1e8 + 1 is 1e8: the mean depends on the order in
// which the buffer is summed.
TEST(LocationScale, MeanSumsInBufferOrder) {
  const std::vector<float> sample{1e8f, 1, -1e8f, 1};
  StatisticsBench bench;
  bench.load(sample);
  EXPECT_EQ(bench.run(1), 0.25);  // acquisition order: 1e8, 1e8, 0, 1
  bench.run(2);
  EXPECT_EQ(bench.run(1), 0);  // sorted: -1e8, -1e8, -1e8, 0
}

// One request changes exactly one entry: steps store into the entry of the
// requested code, never into their own.
TEST(LocationScale, OneRequestChangesOneEntry) {
  for (const StatisticRow& row : statistic_catalogue()) {
    if (row.handler == nullptr) continue;
    const int code = row.code;
    StatisticsBench bench;
    bench.state.inference = {2, 2, 0.5f, 10, 3, 3};
    bench.load({3, 1, 4, 1, 5, 9});
    for (int other = 0; other <= kHighestMenuCode; ++other)
      bench.state.sampling.results.store(other, -7);
    bench.run(code);
    for (int other = 0; other <= kHighestMenuCode; ++other) {
      if (other == code)
        EXPECT_NE(bench.state.sampling.results.value(other), -7) << "code " << code;
      else
        EXPECT_EQ(bench.state.sampling.results.value(other), -7)
            << "code " << code << " wrote " << other;
    }
  }
}

TEST(LocationScale, SortingStatisticsLeaveTheSampleSorted) {
  for (int code : {2, 3, 4, 5, 6, 7, 8, 10, 13, 14, 15, 16, 17, 18}) {
    StatisticsBench bench;
    bench.load({3, -1, 2, 8, 0});
    bench.run(code);
    EXPECT_EQ(bench.buffer(), (std::vector<float>{-1, 0, 2, 3, 8})) << "code " << code;
  }
  for (int code : {1, 9, 11, 12}) {
    StatisticsBench bench;
    bench.load({3, -1, 2, 8, 0});
    bench.run(code);
    EXPECT_EQ(bench.buffer(), (std::vector<float>{3, -1, 2, 8, 0})) << "code " << code;
  }
}

// N that is not whole: sums run over floor(N) values and divide by N;
// positions are rounded; the MAD puts back the floor(N) values of the
// sample, and position round(N) keeps what the deviations' sort left there.
TEST(LocationScale, SampleSizeThatIsNotWhole) {
  StatisticsBench bench;
  bench.load({3, 1, 2}, 2.5f);
  EXPECT_NEAR(bench.run(1), 4 / 2.5, 1e-7);  // X(1) + X(2) over 2.5
  EXPECT_EQ(bench.run(16), 3);               // X(round(2.5)) = X(2) of the sorted 1, 3
  EXPECT_EQ(bench.run(17), 3);               // X(round(1.5)) = X(2)
  EXPECT_EQ(bench.buffer(3), (std::vector<float>{1, 3, 2}));

  // Deviations from the median -30: 10 0 10 beside X(4) = -10 sort to
  // -10 0 10 10; X(1..3) come back, X(4) stays 10, so a later hinge width
  // sorts -40 -30 -20 10.
  bench.load({-40, -30, -20, -10}, 3.5f);
  bench.run(10);
  EXPECT_EQ(bench.buffer(4), (std::vector<float>{-40, -30, -20, 10}));
  EXPECT_EQ(bench.run(8), 25);
}

// The sums of the standard deviation (11) and the mean absolute deviation
// (9) stop working out finite terms once they are Inf or NaN: they must be
// the plain sums bit for bit, NaN payloads and signs included.
TEST(LocationScale, SumsWithInfinitiesAndNaNAreThePlainSums) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan1 = std::bit_cast<float>(0x7FC00001u);
  const float nan2 = std::bit_cast<float>(0x7FC00002u);
  const float negative_nan = std::bit_cast<float>(0xFFC00003u);
  const float signaling = std::bit_cast<float>(0x7F800001u);
  const std::vector<std::vector<float>> samples = {
      {1, 2, inf, 3, 4},
      {inf, 1, 2, 3},
      {1, 2, 3, -inf},
      {1, inf, 2, -inf, 3},
      {1, nan1, 2, nan2, 3},
      {nan2, 1, nan1, 2},
      {1, negative_nan, 2, inf, nan1},
      {1, signaling, 2, nan1, inf},
      {3e38f, -3e38f, 3e38f, -3e38f, 1, 2},
      {inf, inf, 1, -2},
      {-inf, 5, -inf, 7, nan2},
  };
  for (const std::vector<float>& sample : samples) {
    for (int code : {11, 9}) {
      StatisticsBench bench;
      bench.load(sample);
      bench.run(code);
      const long double mean = bench.state.sampling.scratch.mean;
      float plain = 0;
      for (float x : sample) {
        const long double deviation = static_cast<long double>(x) - mean;
        plain =
            static_cast<float>(plain + (code == 11 ? deviation * deviation : std::fabs(deviation)));
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(bench.state.sampling.scratch.sum),
                std::bit_cast<std::uint32_t>(plain))
          << "code " << code << ", sample starting " << sample[0] << ", " << sample[1];
    }
  }
}

}  // namespace
}  // namespace wb::stats_test
