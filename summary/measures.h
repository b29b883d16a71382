#pragma once

// Performance measures of a simulation study over one condition's
// samplings, each with its Monte Carlo standard error (MCSE), by Morris,
// White and Crowther (2019), Statistics in Medicine 38:2074, Table 6, with
// n the finite values x_i (or pairs), mean m, s^2 = sum (x_i - m)^2 / (n - 1)
// and true value t:
//   bias         m - t                        s / sqrt(n)
//   rel. bias    (m - t) / t                  s / (sqrt(n) |t|)
//   emp. SE      s                            jackknife; normal theory s / sqrt(2 (n - 1))
//   MSE          sum (x_i - t)^2 / n          jackknife = sqrt(sum (e_i - MSE)^2 / (n (n - 1)))
//   RMSE         sqrt(MSE)                    jackknife
//   rel. eff.    s_ref^2 / s^2 (pairs)        jackknife; normal theory 2 RE sqrt((1 - r^2) / (n -
//   1)) coverage     share of lo <= t <= hi       sqrt(C (1 - C) / n) BE coverage  the same about
//   the mean m_c  bootstrap; binomial sqrt(C (1 - C) / n)
//                of the midpoints             takes m_c for known
//   width        mean of hi - lo              s_w / sqrt(n)
//   rejection    share of |x_i| > c           sqrt(P (1 - P) / n)
//   model SE     sqrt(mean v_i), v_i = SE_i^2 sqrt(var(v) / (4 n ModSE^2))
//   rel. error   ModSE / EmpSE - 1            jackknife; Table 6's
//                (ModSE / EmpSE) sqrt(var(v) / (4 n ModSE^4) + 1 / (2 (n - 1)))
//   median bias  median(x) - t                bootstrap
//   robust SE    1.4826 MAD(x)                bootstrap
// The normal-theory MCSEs of the empirical SE, the relative efficiency and
// the relative error assume Gaussian estimates (kurtosis 3); heavy tails
// make them far too small, so the jackknife's is reported and theirs kept
// beside it (formula_mcse), as is the binomial one of the BE coverage.
// Non-finite values are counted and left out. A measure without a value (no
// true value, too few values, a zero divisor) is NaN: undefined.

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wb::summary {

inline constexpr long double kUndefined = std::numeric_limits<long double>::quiet_NaN();

// Above this kurtosis of the estimates (3 for a Gaussian) the normal-theory
// MCSE of the empirical SE, s / sqrt(2 (n - 1)), is off by more than a
// factor of two: its true value is s sqrt((kurtosis - 1) / (4 n)).
inline constexpr long double kHeavyTailKurtosis = 9;

// The bootstrap of the median and the MAD: this many resamples, drawn from
// Philox4x64-10 (Random123) with this key, so a summary repeats byte for byte.
inline constexpr std::uint64_t kBootstrapResamples = 1000;
inline constexpr std::uint64_t kBootstrapKey = 2019;
// 1 / the standard Gaussian's 3/4 quantile: the MAD times it estimates a
// Gaussian's standard deviation.
inline constexpr long double kMadToSd = 1.482602218505601860547L;

enum class McseMethod : std::uint8_t { formula, jackknife, bootstrap };
std::string_view method_name(McseMethod method);
// " [jk]" or " [bs]" after a measure's heading where its MCSE is not the
// formula's, as the table and the report mark it; empty for the formula.
std::string_view method_tag(McseMethod method);

struct Estimate {
  long double value = kUndefined;
  long double mcse = kUndefined;
  McseMethod method = McseMethod::formula;
  // Table 6's formula MCSE (normal theory, binomial) beside another method's.
  long double formula_mcse = kUndefined;
  // Warnings: the kurtosis of the estimates when above kHeavyTailKurtosis,
  // and how many times the MCSE or the formula one is the other when that
  // is more than two; undefined when there is no such warning.
  long double heavy_kurtosis = kUndefined;
  long double formula_factor = kUndefined;

  bool flagged() const;
};

// The warnings of an estimate in words; empty when there are none.
std::string warning_text(const Estimate& estimate);

// The bootstrap's resamples: resample b of n values takes the words
// b n .. b n + n - 1 of Philox4x64-10 keyed (kBootstrapKey, 0), counter 0,
// 1, 2, ... (four words a counter, in order), each word w giving the index
// floor(w n / 2^64). The indexes of a size are worked out once and kept
// while they take little room, so a study's statistics share them.
class Resamples {
 public:
  // The indexes, 0 .. n - 1, of resample b of n values (n < 2^32).
  std::span<const std::uint32_t> of(std::size_t n, std::uint64_t b);

 private:
  std::map<std::size_t, std::vector<std::uint32_t>> kept_;  // every resample of a size
  std::size_t kept_count_ = 0;
  std::vector<std::uint32_t> one_;  // resample b of a size not kept
};

struct Performance {
  std::uint64_t samplings = 0;   // M
  std::uint64_t non_finite = 0;  // left out
  long double kurtosis = kUndefined;
  Estimate mean, bias, rel_bias, emp_se, mse, rmse, rel_eff, median_bias, robust_spread;
};

// One statistic's values over the samplings. `reference`: the reference
// statistic's values over the same samplings, for the relative efficiency.
Performance assess(std::span<const double> values, std::optional<long double> true_value,
                   std::optional<std::span<const double>> reference, Resamples& resamples);

struct IntervalPerformance {
  std::uint64_t samplings = 0;
  std::uint64_t non_finite = 0;  // samplings where an end is not finite
  Estimate coverage, be_coverage, width;
};
IntervalPerformance assess_interval(std::span<const double> lower, std::span<const double> upper,
                                    std::optional<long double> true_value, Resamples& resamples);

struct TestPerformance {
  std::uint64_t samplings = 0;
  std::uint64_t non_finite = 0;
  Estimate rejection;
};
// Two-sided: a sampling rejects when |value| > critical.
TestPerformance assess_test(std::span<const double> values, long double critical);

struct ModelSePerformance {
  std::uint64_t samplings = 0;
  std::uint64_t non_finite = 0;  // samplings where the estimate or its SE is not finite
  long double kurtosis = kUndefined;
  Estimate model_se, rel_error;
};
// The model SE of sampling j is standard_errors[j] / sqrt(divisor).
ModelSePerformance assess_model_se(std::span<const double> estimates,
                                   std::span<const double> standard_errors, long double divisor);

// A number as the table shows it: four significant digits, "undefined"
// for NaN; three for a warning's figures; an MCSE to two significant
// digits (whole where it is 10 or more), enough to judge the estimate's.
std::string four_digits(long double value);
std::string three_digits(long double value);
std::string two_digits(long double value);

}  // namespace wb::summary
