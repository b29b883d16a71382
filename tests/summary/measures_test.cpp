// The performance measures and their Monte Carlo standard errors on small
// samples worked by hand, the jackknife and the bootstrap against direct
// computations of their definitions, and the cases without a value.

#include "summary/measures.h"

#include <Random123/philox.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace wb::summary {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Handed to nearly every call below. What it holds depends on the sample size and the resample
// number, not on the data, so the order of the tests does not change a result.
Resamples resamples;  // shared, as a summary shares them

// The sample standard deviation, dividing by n - 1: 1, 2, 3, 6 give the root of 14/3. It needs at
// least two values, as one value leads to 0 / 0.
long double sd_of(const std::vector<long double>& x) {
  long double mean = 0;
  for (const long double v : x) mean += v;
  mean /= static_cast<long double>(x.size());
  long double ss = 0;
  for (const long double v : x) ss += (v - mean) * (v - mean);
  return std::sqrt(ss / static_cast<long double>(x.size() - 1));
}

// The jackknife SE of `statistic`, recomputing it on every sample but one.
template <class Statistic>
long double jackknife_directly(const std::vector<long double>& x, Statistic statistic) {
  std::vector<long double> t;
  for (std::size_t i = 0; i < x.size(); ++i) {
    std::vector<long double> rest = x;
    // Erases from a copy made afresh in each round, so exactly one value is missing each time.
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
    t.push_back(statistic(rest));
  }
  const long double n = static_cast<long double>(t.size());
  // The jackknife SE is the root of (n - 1)/n times the sum of squared deviations of the t. sd_of
  // has already divided that sum by n - 1, hence the factor (n - 1)/sqrt(n), which is 3/2 for four
  // values.
  return sd_of(t) * (n - 1) / std::sqrt(n);
}

// Takes a copy because it sorts, and callers still need their own order. The sample must not be
// empty. For 1, 2, 3, 6 the middle pair is 2 and 3, giving 2.5.
long double median_of(std::vector<long double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

TEST(Measures, FollowTheStandardFormulas) {
  // x = 1, 2, 3, 6 (and two non-finite values, left out); true value 2.
  // mean 3, sum of squares about it 14, s^2 = 14/3; squared errors 1, 0, 1,
  // 16: MSE 4.5, their deviations from it -3.5, -4.5, -3.5, 11.5.
  const std::vector<double> x{1, kNaN, 2, 3, kInf, 6};
  // The helpers above do not filter, so they get the four finite values by themselves.
  const std::vector<long double> finite{1, 2, 3, 6};
  const Performance p = assess(x, 2.0L, std::nullopt, resamples);
  const long double s = std::sqrt(14.0L / 3);
  // Samplings counts all six values, the two left out included; the measures themselves divide by
  // the four finite ones.
  EXPECT_EQ(p.samplings, 6u);
  EXPECT_EQ(p.non_finite, 2u);
  EXPECT_DOUBLE_EQ(p.mean.value, 3);
  // The SE of a mean is s over the root of n, here s/2. The bias subtracts a constant and keeps
  // that SE, and the relative bias divides both by the true value 2, giving 0.5 and s/4.
  EXPECT_DOUBLE_EQ(p.mean.mcse, s / 2);
  EXPECT_DOUBLE_EQ(p.bias.value, 1);
  EXPECT_DOUBLE_EQ(p.bias.mcse, s / 2);
  EXPECT_DOUBLE_EQ(p.rel_bias.value, 0.5);
  EXPECT_DOUBLE_EQ(p.rel_bias.mcse, s / 4);
  EXPECT_DOUBLE_EQ(p.emp_se.value, s);
  // The normal-theory formula s / sqrt(2(n - 1)), with n = 4. It is reported beside the jackknife,
  // which supplies the mcse itself.
  EXPECT_DOUBLE_EQ(p.emp_se.formula_mcse, s / std::sqrt(6.0L));
  EXPECT_EQ(p.emp_se.method, McseMethod::jackknife);
  EXPECT_DOUBLE_EQ(p.emp_se.mcse, jackknife_directly(finite, sd_of));
  EXPECT_DOUBLE_EQ(p.mse.value, 4.5);
  // The 12 is n(n - 1): the sum of squared deviations over n - 1 is their variance, and dividing
  // by n makes it the variance of the mean.
  EXPECT_DOUBLE_EQ(p.mse.mcse, std::sqrt((3.5L * 3.5L * 2 + 4.5L * 4.5L + 11.5L * 11.5L) / 12));
  EXPECT_DOUBLE_EQ(p.rmse.value, std::sqrt(4.5L));
  // The 2 in the lambda is the true value given to assess. The root has to be taken inside the
  // statistic, so that each leave-one-out value is itself an RMSE.
  EXPECT_DOUBLE_EQ(p.rmse.mcse, jackknife_directly(finite, [](const std::vector<long double>& v) {
                     long double sum = 0;
                     for (const long double e : v) sum += (e - 2) * (e - 2);
                     return std::sqrt(sum / static_cast<long double>(v.size()));
                   }));
  // The median 2.5; the absolute deviations 1.5, 0.5, 0.5, 3.5 have the median 1.
  EXPECT_DOUBLE_EQ(p.median_bias.value, 0.5);
  // The median absolute deviation is 1, so what remains is the bare factor that scales it to a
  // standard deviation.
  EXPECT_DOUBLE_EQ(p.robust_spread.value, kMadToSd);
  EXPECT_EQ(p.robust_spread.method, McseMethod::bootstrap);
  // n sum (x - m)^4 / SS^2 = 4 (16 + 1 + 0 + 81) / 196.
  EXPECT_DOUBLE_EQ(p.kurtosis, 4 * 98.0L / 196);
  EXPECT_TRUE(std::isnan(p.rel_eff.value));
}

TEST(Measures, RelativeEfficiencyIsTheReferencesVarianceOverTheStatistics) {
  const std::vector<double> reference{1, 2, 3, 4, kNaN};
  const std::vector<double> x{2, 4, 7, 8, 5};
  // The fifth pair is dropped because its reference is NaN, although its statistic, 5, is finite:
  // both variances must come from the same samplings.
  const Performance p = assess(x, std::nullopt, std::span<const double>(reference), resamples);
  // Pairs (1,2) (2,4) (3,7) (4,8): sums of squares 5 and 22.75, of cross
  // products 10.5.
  const long double re = 5.0L / 22.75L;
  const long double r = 10.5L / std::sqrt(5.0L * 22.75L);
  EXPECT_DOUBLE_EQ(p.rel_eff.value, re);
  // The 3 is n - 1 for the four pairs. The closer the correlation r is to 1, the smaller the
  // error, since both variances then move together.
  EXPECT_DOUBLE_EQ(p.rel_eff.formula_mcse, 2 * re * std::sqrt((1 - r * r) / 3));
  // Flattened pairs: the reference of pair j is at 2j and the statistic at 2j + 1.
  const std::vector<long double> pairs{1, 2, 2, 4, 3, 7, 4, 8};  // reference, statistic
  std::vector<long double> leave_one_out;
  for (std::size_t out = 0; out < 4; ++out) {
    std::vector<long double> a, b;
    for (std::size_t j = 0; j < 4; ++j) {
      if (j == out) continue;
      a.push_back(pairs[2 * j]);
      b.push_back(pairs[2 * j + 1]);
    }
    leave_one_out.push_back(sd_of(a) * sd_of(a) / (sd_of(b) * sd_of(b)));
  }
  // 3/2 is again (n - 1)/sqrt(n) for four pairs. The two sides add up in different orders, so a
  // tiny tolerance is allowed.
  EXPECT_NEAR(static_cast<double>(p.rel_eff.mcse),
              static_cast<double>(sd_of(leave_one_out) * 3 / 2), 1e-15);
  // Against itself the ratio is 1 whichever pair is left out, so the jackknife finds no spread at
  // all.
  const Performance self =
      assess(reference, std::nullopt, std::span<const double>(reference), resamples);
  EXPECT_DOUBLE_EQ(self.rel_eff.value, 1);
  EXPECT_DOUBLE_EQ(self.rel_eff.mcse, 0);
  EXPECT_TRUE(std::isnan(p.bias.value)) << "no true value, no bias";
}

TEST(Measures, WhatCannotBeComputedIsUndefinedNotZero) {
  // One value has a mean but no standard deviation, so whatever needs n - 1 is NaN rather than a
  // zero that would read as perfect precision.
  const Performance one = assess(std::vector<double>{4}, 0.0L, std::nullopt, resamples);
  EXPECT_DOUBLE_EQ(one.mean.value, 4);
  EXPECT_TRUE(std::isnan(one.mean.mcse));
  EXPECT_TRUE(std::isnan(one.emp_se.value));
  EXPECT_TRUE(std::isnan(one.rel_bias.value)) << "a true value of 0";
  const Performance none = assess(std::vector<double>{kNaN}, 0.0L, std::nullopt, resamples);
  EXPECT_EQ(none.non_finite, 1u);
  EXPECT_TRUE(std::isnan(none.mean.value));
  // A constant reference: the efficiency is 0, its correlation undefined.
  const std::vector<double> constant{5, 5, 5, 5};
  const Performance against = assess(std::vector<double>{1, 2, 4, 3}, std::nullopt,
                                     std::span<const double>(constant), resamples);
  EXPECT_DOUBLE_EQ(against.rel_eff.value, 0);
  // A constant reference has variance 0, so its correlation with anything is 0 / 0.
  EXPECT_TRUE(std::isnan(against.rel_eff.formula_mcse));
  // A constant statistic has no efficiency against anything.
  const Performance flat =
      assess(constant, std::nullopt, std::span<const double>(constant), resamples);
  EXPECT_TRUE(std::isnan(flat.rel_eff.value));
  EXPECT_TRUE(std::isnan(assess_test(std::vector<double>{kNaN}, 1).rejection.value));
  // The upper end is finite here; one bad end is enough to leave the interval out, and then none
  // is left to take a share of.
  EXPECT_TRUE(
      std::isnan(assess_interval(std::vector<double>{kNaN}, std::vector<double>{1}, 0.0L, resamples)
                     .coverage.value));
}

// The bootstrap by its definition: resample b takes words b n .. b n + n - 1
// of Philox4x64-10 keyed kBootstrapKey, each giving floor(w n / 2^64).
TEST(Measures, BootstrapIsTheResamplesStandardDeviation) {
  // Sizes 11, 6 and 8 exercise odd and even medians and ties. With 11 and 6, which are not
  // multiples of 4, resamples also start in the middle of a generator block.
  for (const std::vector<double>& values :
       {std::vector<double>{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5}, std::vector<double>{2, 7, 1, 8, 2, 8},
        std::vector<double>{-1, 0.5, 0.5, 0.5, 10, -3, 4, 4}}) {
    const std::vector<long double> x(values.begin(), values.end());
    r123::Philox4x64 philox;
    const r123::Philox4x64::key_type key{{kBootstrapKey, 0}};
    // Not reset between resamples: each goes on where the last one stopped, which makes resample b
    // start at word b n.
    std::uint64_t word = 0;
    std::vector<long double> medians, spreads;
    for (std::uint64_t b = 0; b < kBootstrapResamples; ++b) {
      std::vector<long double> y;
      for (std::size_t i = 0; i < x.size(); ++i, ++word) {
        // One block holds four words. With 11 values, resample 1 takes its third draw from word
        // 13, which is word 1 of block 3.
        const auto block = philox(r123::Philox4x64::ctr_type{{word / 4, 0, 0, 0}}, key);
        // The 128-bit product keeps the multiplication from overflowing, and its upper half is an
        // index from 0 to n - 1. A word of 2^63 with 6 values picks index 3.
        const auto draw = static_cast<unsigned __int128>(block[word % 4]) * x.size();
        y.push_back(x[static_cast<std::size_t>(draw >> 64)]);
      }
      // Taken before the loop overwrites y with deviations. Each resample is spread about its own
      // median, not that of the whole sample.
      const long double m = median_of(y);
      for (long double& v : y) v = std::fabs(v - m);
      medians.push_back(m);
      spreads.push_back(kMadToSd * median_of(y));
    }
    const Performance p = assess(values, 0.0L, std::nullopt, resamples);
    // With a true value of 0 the median bias is the median itself.
    EXPECT_DOUBLE_EQ(p.median_bias.value, median_of(x));
    EXPECT_DOUBLE_EQ(p.median_bias.mcse, sd_of(medians)) << values.size() << " values";
    EXPECT_DOUBLE_EQ(p.robust_spread.mcse, sd_of(spreads)) << values.size() << " values";
  }
  // Equal values give a spread of 0 in each resample, so the error is a true 0 and not undefined.
  EXPECT_EQ(assess(std::vector<double>{2, 2, 2}, 0.0L, std::nullopt, resamples).robust_spread.mcse,
            0);
}

TEST(Measures, ResamplesOfEverySizeFollowTheStream) {
  // 20000 values: more resamples than are kept, drawn each time.
  Resamples fresh;
  for (const std::size_t n : {std::size_t{7}, std::size_t{20000}}) {
    // The first, an inner and the last resample, so both ends of the stream are checked.
    for (const std::uint64_t b : {std::uint64_t{0}, std::uint64_t{5}, kBootstrapResamples - 1}) {
      const auto drawn = fresh.of(n, b);
      ASSERT_EQ(drawn.size(), n);
      r123::Philox4x64 philox;
      // The step is 1 for 7 values, checking each index. For 20000 it is 2857, which visits eight
      // indices and ends on 19999, the last.
      for (std::size_t i = 0; i < n; i += n / 7) {
        const std::uint64_t word = b * n + i;
        const auto block = philox(r123::Philox4x64::ctr_type{{word / 4, 0, 0, 0}},
                                  r123::Philox4x64::key_type{{kBootstrapKey, 0}});
        const auto index = (static_cast<unsigned __int128>(block[word % 4]) * n) >> 64;
        EXPECT_EQ(drawn[i], static_cast<std::uint32_t>(index)) << n << " values, resample " << b;
      }
    }
  }
}

TEST(Measures, IntervalsCoverTheTrueValueAndTheirMeanCentre) {
  // Intervals [-1,1] [0,2] [2,3] [-3,-1], one reversed [1,-1] that covers
  // nothing, one with an infinite end (left out).
  const std::vector<double> lower{-1, 0, 2, -3, 1, -kInf};
  const std::vector<double> upper{1, 2, 3, -1, -1, 0};
  const IntervalPerformance p = assess_interval(lower, upper, 0.0L, resamples);
  EXPECT_EQ(p.samplings, 6u);
  EXPECT_EQ(p.non_finite, 1u);
  // The ends belong to the interval: [0,2] covers 0, as does [-1,1], so two of the five finite
  // intervals count.
  EXPECT_DOUBLE_EQ(p.coverage.value, 2.0L / 5);
  EXPECT_DOUBLE_EQ(p.coverage.mcse, std::sqrt(0.4L * 0.6L / 5));
  // The midpoints 0, 1, 2.5, -2, 0 have the mean 0.3: covered by the first two.
  EXPECT_DOUBLE_EQ(p.be_coverage.value, 2.0L / 5);
  EXPECT_DOUBLE_EQ(p.be_coverage.formula_mcse, std::sqrt(0.4L * 0.6L / 5));
  EXPECT_EQ(p.be_coverage.method, McseMethod::bootstrap);
  EXPECT_GT(p.be_coverage.mcse, 0);
  // The reversed interval enters with its negative width, -2, so the sum is 5 and the mean width
  // 1.
  EXPECT_DOUBLE_EQ(p.width.value, (2 + 2 + 1 + 2 - 2) / 5.0L);
  EXPECT_TRUE(std::isnan(assess_interval(lower, upper, std::nullopt, resamples).coverage.value));
}

TEST(Measures, TestsRejectBeyondTheCriticalValueOnBothSides) {
  const TestPerformance p = assess_test(std::vector<double>{-3, 1, 2.5, kNaN, 2}, 2);
  EXPECT_EQ(p.non_finite, 1u);
  // Of the four finite values, -3 and 2.5 lie beyond 2 in size, and a value equal to the critical
  // one does not reject.
  EXPECT_DOUBLE_EQ(p.rejection.value, 0.5) << "2 is not beyond 2";
  EXPECT_DOUBLE_EQ(p.rejection.mcse, std::sqrt(0.25L / 4));
}

TEST(Measures, ModelSeIsTheRootMeanModelVariance) {
  // SEs 2, 4, 4, 2 over sqrt(4): model variances 1, 4, 4, 1, mean 2.5.
  const std::vector<double> estimates{1, 2, 4, 5, kNaN};
  const std::vector<double> ses{2, 4, 4, 2, 3};
  // The last argument divides under the root, so an SE of 4 means a variance of 16/4 = 4. The
  // fifth pair falls out for its NaN estimate, although its SE is finite.
  const ModelSePerformance p = assess_model_se(estimates, ses, 4);
  EXPECT_EQ(p.non_finite, 1u);
  const long double model = std::sqrt(2.5L);
  EXPECT_DOUBLE_EQ(p.model_se.value, model);
  // Each model variance is 1.5 from the mean 2.5, so their sample variance is 4 * 2.25 / 3 = 3.
  const long double var_v = 4 * 2.25L / 3;
  // The delta method for a root: the variance of the mean, var_v / n, over four times that mean.
  // The first 4 is n and the second comes from the derivative.
  EXPECT_DOUBLE_EQ(p.model_se.mcse, std::sqrt(var_v / (4 * 4 * 2.5L)));
  const long double emp = std::sqrt(10.0L / 3);
  EXPECT_DOUBLE_EQ(p.rel_error.value, model / emp - 1);
  // Adds the relative errors of the two SEs under one root; 1/6 is 1 / (2(n - 1)), the share of
  // the empirical SE.
  EXPECT_DOUBLE_EQ(p.rel_error.formula_mcse,
                   model / emp * std::sqrt(var_v / (4 * 4 * 2.5L * 2.5L) + 1 / 6.0L));
  EXPECT_EQ(p.rel_error.method, McseMethod::jackknife);
  EXPECT_TRUE(std::isnan(assess_model_se(estimates, ses, 0).model_se.value));
}

TEST(Measures, HeavyTailsAndDisagreeingFormulasAreFlagged) {
  // Mostly small values and one huge: the kurtosis is near n.
  std::vector<double> tailed(200, 0);
  for (std::size_t i = 0; i < tailed.size(); ++i) tailed[i] = (i % 7) * 0.1;
  // One value in 200 carries almost all of the variance, which drives the kurtosis towards 200.
  tailed[17] = 1e4;
  const Performance heavy = assess(tailed, 0.0L, std::nullopt, resamples);
  EXPECT_GT(heavy.kurtosis, 100);
  EXPECT_TRUE(heavy.emp_se.flagged());
  EXPECT_GT(heavy.emp_se.formula_factor, 2) << "the jackknife sees the outlier";
  // The median absolute deviation hardly moves for a single outlier, so the same sample must not
  // flag the robust measure.
  EXPECT_FALSE(heavy.robust_spread.flagged());
  EXPECT_NE(warning_text(heavy.emp_se).find("heavy tails: kurtosis"), std::string::npos);
  std::vector<double> even;
  // The whole numbers 0 to 19, ten times each: a flat sample with light tails, where formula and
  // jackknife agree and the warning is empty.
  for (int i = 0; i < 200; ++i) even.push_back(i % 20);
  const Performance light = assess(even, 0.0L, std::nullopt, resamples);
  EXPECT_FALSE(light.emp_se.flagged()) << warning_text(light.emp_se);
  EXPECT_EQ(warning_text(light.emp_se), "");
}

}  // namespace
}  // namespace wb::summary
