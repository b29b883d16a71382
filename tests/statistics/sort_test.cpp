// The sort of the sample, its median and hinges.

#include "statistics/sort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

struct SortTest : ::testing::Test {
  StatisticsBench bench;
  StatScratch& scratch = bench.state.sampling.scratch;

  void sort(const std::vector<float>& values) {
    bench.load(values);
    sort_sample(bench.state.sampling);
  }
  std::size_t peak() const { return bench.state.sampling.workspace.peak_pending; }
};

TEST_F(SortTest, SingleValueIsItsOwnMedianAndHinges) {
  sort({7.5f});
  EXPECT_EQ(bench.buffer(), (std::vector<float>{7.5f}));
  EXPECT_EQ(scratch.median, 7.5f);
  EXPECT_EQ(scratch.lower_hinge, 7.5f);
  EXPECT_EQ(scratch.upper_hinge, 7.5f);
}

TEST_F(SortTest, TwoValuesAreExchanged) {
  sort({5, 3});
  EXPECT_EQ(bench.buffer(), (std::vector<float>{3, 5}));
  EXPECT_EQ(scratch.median, 4);
  EXPECT_EQ(scratch.lower_hinge, 3);
  EXPECT_EQ(scratch.upper_hinge, 5);
}

TEST_F(SortTest, ThreeValuesInEveryOrder) {
  std::vector<float> values{1, 2, 4};
  do {
    sort(values);
    EXPECT_EQ(bench.buffer(), (std::vector<float>{1, 2, 4}));
    EXPECT_EQ(scratch.median, 2);
    EXPECT_EQ(scratch.lower_hinge, 1.5f);
    EXPECT_EQ(scratch.upper_hinge, 3);
  } while (std::next_permutation(values.begin(), values.end()));
}

// Which positions the median and hinges take, for small and typical N. The
// sample is 1..N scaled by 4, so an average of neighbours is visible as an
// odd multiple of 2.
struct Positions {
  int n;
  double median, lower, upper;  // positions; .5 is the average of two neighbours
};

TEST_F(SortTest, MedianAndHingePositions) {
  // clang-format off
  const Positions table[] = {
      {1, 1, 1, 1},          {2, 1.5, 1, 2},        {3, 2, 1.5, 2.5},
      {4, 2.5, 1.5, 3.5},    {5, 3, 2, 4},          {6, 3.5, 2, 5},
      {7, 4, 2.5, 5.5},      {8, 4.5, 2.5, 6.5},    {9, 5, 3, 7},
      {10, 5.5, 3, 8},       {11, 6, 3.5, 8.5},     {12, 6.5, 3.5, 9.5},
      {100, 50.5, 25.5, 75.5}, {1000, 500.5, 250.5, 750.5},
  };
  // clang-format on
  for (const Positions& row : table) {
    std::vector<float> values;
    for (int i = row.n; i >= 1; --i) values.push_back(4.0f * static_cast<float>(i));
    sort(values);
    EXPECT_EQ(scratch.median, 4 * row.median) << "N = " << row.n;
    EXPECT_EQ(scratch.lower_hinge, 4 * row.lower) << "N = " << row.n;
    EXPECT_EQ(scratch.upper_hinge, 4 * row.upper) << "N = " << row.n;
  }
}

TEST_F(SortTest, AverageOfNeighboursIsRoundedOnceToSingle) {
  // 16777217/2 is not a single value; (16777216 + 16777218)/2 formed in
  // single precision would already round the sum.
  const float a = 16777216.0f, b = 16777218.0f;
  sort({b, a});
  EXPECT_EQ(scratch.median, static_cast<float>((static_cast<long double>(a) + b) / 2));
}

// The number of pending ranges pins the algorithm (middle pivot, strict
// scans, right part pending): a rise and fall keeps 492 ranges pending at
// N = 1000, far past a fixed stack of 36, while sorted, reversed and
// constant samples keep at most 8.
TEST_F(SortTest, PendingRangesAtThousandValues) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::size_t peak;
  };
  std::vector<float> rise_and_fall, ascending, descending, constant(1000, 3.25f);
  for (int i = 1; i <= 500; ++i) rise_and_fall.push_back(static_cast<float>(i));
  for (int i = 500; i >= 1; --i) rise_and_fall.push_back(static_cast<float>(i));
  for (int i = 1; i <= 1000; ++i) ascending.push_back(static_cast<float>(i));
  descending.assign(ascending.rbegin(), ascending.rend());
  const Case cases[] = {{"rise and fall", rise_and_fall, 492},
                        {"ascending", ascending, 8},
                        {"descending", descending, 8},
                        {"constant", constant, 8}};
  for (const Case& c : cases) {
    bench.load(c.values);
    const auto n = static_cast<std::int64_t>(c.values.size());
    quicksort_positions(bench.state.change_sample().positions_through(n), n,
                        bench.state.sampling.workspace);
    std::vector<float> expected = c.values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(bench.buffer(), expected) << c.name;
    if (c.peak == 492) {
      EXPECT_EQ(peak(), c.peak) << c.name;
    } else {
      EXPECT_LE(peak(), c.peak) << c.name;
    }
    EXPECT_LE(peak(), c.values.size() / 2) << c.name;
  }
}

TEST_F(SortTest, SortsRandomSamplesAndLeavesOtherPositionsAlone) {
  std::mt19937 engine(20240601);
  std::uniform_int_distribution<int> small(-5, 5);  // many ties
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  for (int n : {2, 3, 17, 100, 999, 1000, 1500}) {
    std::vector<float> values(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < values.size(); ++i)
      values[i] = n % 2 ? static_cast<float>(small(engine)) : gauss(engine);
    bench.poke(0, -99.0f);
    bench.poke(n + 1, -77.0f);
    sort(values);
    std::sort(values.begin(), values.end());
    EXPECT_EQ(bench.buffer(), values) << "N = " << n;
    EXPECT_EQ(bench.state.sample().get(0), -99.0f);
    EXPECT_EQ(bench.state.sample().get(n + 1), -77.0f);
    EXPECT_LE(peak(), static_cast<std::size_t>(n) / 2);
  }
}

// The faster paths must leave the buffer bit for bit as the quicksort does,
// and hand samples with NaN or both signs of zero to the quicksort itself.
TEST_F(SortTest, FastPathsLeaveTheQuicksortsOrder) {
  std::mt19937 engine(77);
  std::uniform_int_distribution<int> small(-4, 4);
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int round = 0; round < 300; ++round) {
    const int n = 1 + round * 7 % 1200;
    std::vector<float> values(static_cast<std::size_t>(n));
    for (float& v : values) {
      switch (pick(engine)) {
        case 0:
          v = static_cast<float>(small(engine));
          break;
        case 1:
          v = round % 3 == 0 ? -0.0f : 0.0f;
          break;
        case 2:
          v = round % 5 == 0 ? std::nanf("") : 1.5f;
          break;
        case 3:
          v = round % 7 == 0 ? -INFINITY : INFINITY;
          break;
        default:
          v = gauss(engine) * 1e3f;
          break;
      }
    }
    std::vector<float> by_quicksort(values.size() + 1), by_fast(values.size() + 1);
    std::copy(values.begin(), values.end(), by_quicksort.begin() + 1);
    std::copy(values.begin(), values.end(), by_fast.begin() + 1);
    quicksort_positions(by_quicksort.data(), n, bench.state.sampling.workspace);
    sort_positions(by_fast.data(), n, bench.state.sampling.workspace);
    ASSERT_EQ(0, std::memcmp(by_quicksort.data(), by_fast.data(), by_fast.size() * sizeof(float)))
        << "round " << round << ", N = " << n;
  }
}

TEST_F(SortTest, SecondSortChangesNothing) {
  sort({9, -1, 4, 4, 0.5f, 12, -3, 4});
  const std::vector<float> once = bench.buffer();
  const StatScratch first = scratch;
  sort_sample(bench.state.sampling);
  EXPECT_EQ(bench.buffer(), once);
  EXPECT_EQ(scratch.median, first.median);
  EXPECT_EQ(scratch.lower_hinge, first.lower_hinge);
  EXPECT_EQ(scratch.upper_hinge, first.upper_hinge);
}

// +0 and -0 compare equal, so the scans stop at both and exchange them: a
// buffer that looks ascending is still sorted when its zeros differ in sign.
TEST_F(SortTest, ZerosOfBothSignsAreExchanged) {
  sort({-0.0f, 0.0f});
  EXPECT_FALSE(std::signbit(bench.state.sample().get(1)));
  EXPECT_TRUE(std::signbit(bench.state.sample().get(2)));
  sort_sample(bench.state.sampling);
  EXPECT_TRUE(std::signbit(bench.state.sample().get(1)));
  EXPECT_FALSE(std::signbit(bench.state.sample().get(2)));
}

TEST_F(SortTest, TouchesNothingButMedianAndHinges) {
  scratch.mean = 11;
  scratch.sum = 12;
  scratch.mad = 13;
  bench.state.sampling.results.store(2, 99);
  sort({3, 1, 2});
  EXPECT_EQ(scratch.mean, 11);
  EXPECT_EQ(scratch.sum, 12);
  EXPECT_EQ(scratch.mad, 13);
  EXPECT_EQ(bench.state.sampling.results.value(2), 99);
}

// N that is not whole: the sort covers X(1..round(N)); below 1 there is no
// sample and median and hinges are NaN.
TEST_F(SortTest, SampleSizeThatIsNotWhole) {
  bench.load({3, 1, 2, 0}, 2.5f);  // covers 1..2
  sort_sample(bench.state.sampling);
  EXPECT_EQ(bench.buffer(4), (std::vector<float>{1, 3, 2, 0}));
  EXPECT_EQ(scratch.median, 3);  // X((N + 1) / 2): position 1.75 rounds to 2

  bench.load({4, 3, 2, 1}, 3.5f);  // covers 1..4
  sort_sample(bench.state.sampling);
  EXPECT_EQ(bench.buffer(4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(scratch.median, 2);  // position 2.25 rounds to 2

  for (float n : {0.0f, 0.75f, -2.0f}) {
    bench.load({5, 6}, n);
    sort_sample(bench.state.sampling);
    EXPECT_EQ(bench.buffer(2), (std::vector<float>{5, 6}));
    EXPECT_TRUE(std::isnan(scratch.median)) << n;
    EXPECT_TRUE(std::isnan(scratch.lower_hinge)) << n;
    EXPECT_TRUE(std::isnan(scratch.upper_hinge)) << n;
  }
}

}  // namespace
}  // namespace wb::stats_test
