// Where the editions differ: the result table holds double values in one
// and single values in the other, and the range field follows it. Values
// from single-precision fields are the same in both.

#include <cmath>

#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

using ld = long double;

struct EditionCase {
  const char* name;
  int code;
  std::vector<float> sample;
  ld expected;        // the value before it is stored
  bool single_field;  // the value comes from a single-precision field
};

// sd of 1..5, as code 11 leaves it in its single field.
const float kSd = static_cast<float>(std::sqrt(2.5L));

TEST(Editions, StoredPrecision) {
  const EditionCase cases[] = {
      {"range in the edition's precision", 7, {0.7f, 0.1f}, static_cast<ld>(0.7f) - 0.1f, false},
      {"variance squared without a single field",
       12,
       {1, 2, 3, 4, 5},
       static_cast<ld>(kSd) * kSd,
       false},
      {"standard t statistic", 19, {1, 2, 3, 4, 5}, std::sqrt(5.0L) * 3 / kSd, false},
      {"interval for sigma^2, left end",
       25,
       {1, 2, 3, 4, 5},
       4 * (static_cast<ld>(kSd) * kSd) / 3,
       false},
      {"robust t statistic", 20, {1, 2, 3, 4, 5}, std::sqrt(5.0L) * 3 * 1.075f / 2, false},
      {"mean from its single field", 1, {1, 2, 2}, static_cast<float>(5.0L / 3), true},
      {"standard deviation from its single field", 11, {1, 2, 3, 4, 5}, kSd, true},
  };
  for (const EditionCase& c : cases) {
    StatisticsBench rovak(kRovak);
    StatisticsBench rovin(kRovin);
    for (StatisticsBench* bench : {&rovak, &rovin}) {
      bench->state.inference.chi2_high_quantile = 3;
      bench->load(c.sample);
    }
    const double wide = rovak.run(c.code);
    const double narrow = rovin.run(c.code);
    EXPECT_EQ(wide, static_cast<double>(c.expected)) << c.name;
    EXPECT_EQ(narrow, static_cast<double>(static_cast<float>(c.expected))) << c.name;
    if (c.single_field)
      EXPECT_EQ(wide, narrow) << c.name;
    else
      EXPECT_NE(wide, narrow) << c.name << ": the case should tell the editions apart";
  }
}

TEST(Editions, RangeFieldFollowsTheEdition) {
  StatisticsBench rovak(kRovak);
  StatisticsBench rovin(kRovin);
  rovak.load({0.7f, 0.1f});
  rovin.load({0.7f, 0.1f});
  rovak.run(7);
  rovin.run(7);
  const ld exact = static_cast<ld>(0.7f) - 0.1f;
  EXPECT_EQ(rovak.state.sampling.scratch.range, static_cast<double>(exact));
  EXPECT_EQ(rovin.state.sampling.scratch.range, static_cast<double>(static_cast<float>(exact)));
}

}  // namespace
}  // namespace wb::stats_test
