/*
 * Computes performance measures of statistics, intervals, tests and model standard errors over
 * many samplings, with Monte Carlo standard errors (MCSE) for them. The assess functions first
 * drop and count samplings that are not finite, then work in long double from sums about the mean.
 * An MCSE comes from a formula, from a jackknife that updates those sums for each value left out,
 * or from a bootstrap whose indexes depend only on the sample size and the resample's number, so
 * results repeat. A figure that cannot be computed stays kUndefined. warn runs once an estimate is
 * complete and marks doubtful MCSEs, which warning_text puts into words.
 */
#include "summary/measures.h"

#include <Random123/philox.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace wb::summary {

namespace {

using Values = std::vector<long double>;

// Adds to `non_finite` without resetting it, so the caller must start it at 0.
Values finite_values(std::span<const double> values, std::uint64_t& non_finite) {
  Values x;
  x.reserve(values.size());
  for (const double v : values) {
    if (std::isfinite(v)) {
      x.push_back(v);
    } else {
      ++non_finite;
    }
  }
  return x;
}

// The samplings where both values are finite.
struct Pairs {
  Values a, b;
  std::uint64_t left_out = 0;
};
// Drops a sampling from both sides when either value is not finite, so that a[j] and b[j] still
// belong to the same sampling. Values past the end of the shorter input are not looked at and not
// counted in left_out.
Pairs finite_pairs(std::span<const double> a, std::span<const double> b) {
  Pairs pairs;
  const std::size_t count = std::min(a.size(), b.size());
  for (std::size_t j = 0; j < count; ++j) {
    if (std::isfinite(a[j]) && std::isfinite(b[j])) {
      pairs.a.push_back(a[j]);
      pairs.b.push_back(b[j]);
    } else {
      ++pairs.left_out;
    }
  }
  return pairs;
}

// Needs at least one value; an empty input would divide 0 by 0.
long double mean_of(const Values& x) {
  long double sum = 0;
  for (const long double v : x) sum += v;
  return sum / static_cast<long double>(x.size());
}

struct Moments {
  // A long double so that quotients such as n / (n - 1) are not cut to whole numbers.
  long double n = 0;
  long double mean = kUndefined;
  long double sum_squares = kUndefined;  // about the mean
  long double kurtosis = kUndefined;     // n sum (x - m)^4 / sum_squares^2; 3 for a Gaussian
};

// Takes the mean first and the powers in a second pass. For 1, 2, 3, 6 the mean is 3, the squares
// about it 4, 1, 0, 9 sum to 14, their squares sum to 98, and the kurtosis is 4 * 98 / 14^2 = 2.
Moments moments_of(const Values& x) {
  Moments m;
  m.n = static_cast<long double>(x.size());
  if (x.empty()) return m;
  m.mean = mean_of(x);
  long double fourth = 0;
  m.sum_squares = 0;
  for (const long double v : x) {
    const long double d2 = (v - m.mean) * (v - m.mean);
    m.sum_squares += d2;
    fourth += d2 * d2;
  }
  // Equal values have no spread to divide by, so their kurtosis stays undefined.
  if (x.size() >= 2 && m.sum_squares > 0) {
    m.kurtosis = m.n * fourth / (m.sum_squares * m.sum_squares);
  }
  return m;
}

// The sum of squares about the mean without value i:
// SS - n / (n - 1) (x_i - m)^2, never below 0 by rounding.
long double sum_squares_without(const Moments& m, long double value) {
  // Saves a pass over the data for each value left out. Of 1, 2, 3, 6 without the 6: 14 - 4/3 *
  // 3^2 = 2, which is the sum for 1, 2, 3 about their mean 2. Needs n of at least 2.
  const long double d = value - m.mean;
  return std::max<long double>(0, m.sum_squares - m.n / (m.n - 1) * d * d);
}

// The jackknife standard error from the leave-one-out estimates t_i:
// sqrt((n - 1) / n sum (t_i - mean t)^2); undefined if any t_i is.
long double jackknife_se(const Values& leave_one_out) {
  // For the values 1, 2, 3 the leave-one-out means are 2.5, 2, 1.5; their squares about 2 sum to
  // 0.5, and sqrt(2/3 * 0.5) = 0.577 equals the usual sd / sqrt(n).
  if (leave_one_out.size() < 2) return kUndefined;
  for (const long double t : leave_one_out) {
    if (!std::isfinite(t)) return kUndefined;
  }
  const long double n = static_cast<long double>(leave_one_out.size());
  const long double centre = mean_of(leave_one_out);
  long double sum = 0;
  for (const long double t : leave_one_out) sum += (t - centre) * (t - centre);
  return std::sqrt((n - 1) / n * sum);
}

// The bias uses this too, with the same sd: subtracting a constant true value does not change the
// spread.
Estimate mean_estimate(long double value, long double sd, long double n) {
  return {value, n >= 2 ? sd / std::sqrt(n) : kUndefined};
}

// A share of n samplings, with its binomial MCSE.
Estimate share_estimate(std::size_t hits, std::size_t n) {
  // 95 hits of 100 give a share of 0.95 and an MCSE of sqrt(0.95 * 0.05 / 100) = 0.022. With no
  // hits, or only hits, the MCSE is 0.
  if (n == 0) return {};
  const long double share = static_cast<long double>(hits) / static_cast<long double>(n);
  return {share,
          n >= 2 ? std::sqrt(share * (1 - share) / static_cast<long double>(n)) : kUndefined};
}

// `m` must be the moments of `x`. The formula MCSE, sd / sqrt(2 (n - 1)), holds for Gaussian
// values; warn later compares it with the jackknife's.
Estimate empirical_se(const Values& x, const Moments& m) {
  Estimate e;
  e.method = McseMethod::jackknife;
  if (x.size() < 2) return e;
  e.value = std::sqrt(m.sum_squares / (m.n - 1));
  e.formula_mcse = e.value / std::sqrt(2 * (m.n - 1));
  // Leaving one out must leave two values for a standard deviation, hence at least three.
  if (x.size() >= 3) {
    Values leave_one_out;
    leave_one_out.reserve(x.size());
    for (const long double v : x)
      leave_one_out.push_back(std::sqrt(sum_squares_without(m, v) / (m.n - 2)));
    e.mcse = jackknife_se(leave_one_out);
  }
  return e;
}

// The variance of the reference (pairs.b) over that of the statistic (pairs.a): above 1 the
// statistic varies less. Both variances would be divided by the same n - 1, so the sums of squares
// are enough.
Estimate relative_efficiency(const Pairs& pairs) {
  Estimate e;
  e.method = McseMethod::jackknife;
  const Values& x = pairs.a;
  const Values& r = pairs.b;
  if (x.size() < 2) return e;
  const Moments mx = moments_of(x);
  const Moments mr = moments_of(r);
  // Written as a negation so that an undefined sum is turned away as well as 0.
  if (!(mx.sum_squares > 0)) return e;
  e.value = mr.sum_squares / mx.sum_squares;
  if (mr.sum_squares > 0) {
    long double cross = 0;
    for (std::size_t j = 0; j < x.size(); ++j) cross += (x[j] - mx.mean) * (r[j] - mr.mean);
    const long double correlation = cross / std::sqrt(mx.sum_squares * mr.sum_squares);
    // Rounding can push the correlation just past 1, and the square root below must not get a
    // negative number. A statistic compared with itself has correlation 1 and so a formula MCSE of
    // about 0.
    const long double unexplained = std::max<long double>(0, 1 - correlation * correlation);
    e.formula_mcse = 2 * e.value * std::sqrt(unexplained / (mx.n - 1));
  }
  if (x.size() >= 3) {
    Values leave_one_out;
    leave_one_out.reserve(x.size());
    for (std::size_t j = 0; j < x.size(); ++j) {
      const long double below = sum_squares_without(mx, x[j]);
      // Leaving out the only value that differs, as the 9 of 5, 5, 9, leaves no spread to divide
      // by. That one undefined ratio makes jackknife_se undefined as a whole.
      leave_one_out.push_back(below > 0 ? sum_squares_without(mr, r[j]) / below : kUndefined);
    }
    e.mcse = jackknife_se(leave_one_out);
  }
  return e;
}

// The median of v, which it reorders: the middle value, or the mean of the
// two middle values.
long double median_in_place(Values& v) {
  // Needs at least one value. nth_element leaves nothing larger than v[half] before it, so the
  // lower middle is the maximum of that part: 7, 1, 5, 3 gives an upper middle of 5, a lower of 3
  // and the median 4.
  const std::size_t half = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half), v.end());
  const long double upper = v[half];
  if (v.size() % 2 == 1) return upper;
  const long double lower =
      *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(half));
  return (lower + upper) / 2;
}

struct MedianAndSpread {
  long double median;
  long double spread;  // kMadToSd times the median absolute deviation from the median
};
// Leaves the absolute deviations in `v`, so callers that still need their values pass a copy. For
// 1, 2, 4, 7, 20 the median is 4, the deviations are 3, 2, 0, 3, 16, and the spread is kMadToSd *
// 3.
MedianAndSpread median_and_spread(Values& v) {
  const long double median = median_in_place(v);
  for (long double& value : v) value = std::fabs(value - median);
  return {median, kMadToSd * median_in_place(v)};
}

// Resample b of n values, as Resamples says.
void draw_indexes(std::size_t n, std::uint64_t b, std::uint32_t* indexes) {
  using Philox = r123::Philox4x64;
  const Philox philox;
  const Philox::key_type key{{kBootstrapKey, 0}};
  // Resample b owns words b n to b n + n - 1 of one long stream, four to a block, so it can be
  // drawn alone and in any order. With n = 10 and b = 3 the words are 30 to 39, starting at word 2
  // of block 7.
  std::uint64_t word = b * n;
  Philox::ctr_type block = philox(Philox::ctr_type{{word / 4, 0, 0, 0}}, key);
  for (std::size_t i = 0; i < n; ++i, ++word) {
    // The block of the first word was computed above, so a new one is needed only on crossing into
    // the next four words.
    if (i > 0 && word % 4 == 0) block = philox(Philox::ctr_type{{word / 4, 0, 0, 0}}, key);
    // floor(w n / 2^64), below n < 2^32.
    indexes[i] =
        static_cast<std::uint32_t>((static_cast<unsigned __int128>(block[word % 4]) * n) >> 64);
  }
}

// At most this many indexes are kept (64 MB).
constexpr std::size_t kKeptIndexes = std::size_t{1} << 24;

long double standard_deviation(const Values& x) {
  const Moments m = moments_of(x);
  return x.size() >= 2 ? std::sqrt(m.sum_squares / (m.n - 1)) : kUndefined;
}

// A resample as counts over the sorted values, so that its median and MAD
// take two scans instead of two selections over a copy.
class CountedResample {
 public:
  // Sorts once and remembers where each value went: for 30, 10, 20 the sorted values are 10, 20,
  // 30 and the ranks 2, 0, 1. Equal values keep separate places, which does not alter the figures.
  // There must be at least one value.
  explicit CountedResample(const Values& x) : rank_(x.size()), count_(x.size()) {
    std::vector<std::size_t> order(x.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    for (std::size_t k = 0; k < order.size(); ++k) {
      sorted_.push_back(x[order[k]]);
      rank_[order[k]] = k;
    }
  }

  // The resample of these indexes into the values. (The loops here run a
  // million times a statistic: plain pointers keep them cheap in every build.)
  void draw(std::span<const std::uint32_t> indexes) {
    // The counts of the previous resample must go first. Exactly as many indexes as values are
    // needed, since figures takes the counts to sum to n.
    std::fill(count_.begin(), count_.end(), 0);
    std::uint32_t* count = count_.data();
    const std::size_t* rank = rank_.data();
    for (const std::uint32_t i : indexes) ++count[rank[i]];
  }

  // Valid only after draw. With the sorted values 10, 20, 30 and indexes 0, 0, 2 into 30, 10, 20
  // the counts are 0, 1, 2; k is 1, the running count passes it at 30, and that is the median.
  MedianAndSpread figures() const {
    const std::size_t n = count_.size();
    const std::size_t k = (n - 1) / 2;  // the lower middle position, from 0
    const std::uint32_t* count = count_.data();
    const long double* sorted = sorted_.data();
    std::size_t i = 0;
    std::size_t seen = count[0];
    while (seen <= k) seen += count[++i];
    long double median = sorted[i];
    // The lower middle is the last copy of its value here, so the upper middle is the next value
    // drawn at all. Counts 1, 1, 0, 2 give k = 1 and seen = 2 at the second value, and the median
    // is halfway to the fourth.
    if (n % 2 == 0 && seen == k + 1) {
      std::size_t next = i + 1;
      while (count[next] == 0) ++next;
      median = (median + sorted[next]) / 2;
    }
    // The distances from the median in increasing order: the values below
    // it downwards and those above it upwards, merged.
    std::size_t above = static_cast<std::size_t>(
        std::upper_bound(sorted_.begin(), sorted_.end(), median) - sorted_.begin());
    std::size_t below = above;  // the values before it are below
    seen = 0;
    long double lower_middle = 0;
    bool have_lower = false;
    // Ends by returning: the counts sum to n, so the running count passes k before both sides are
    // used up.
    for (;;) {
      // Takes the nearer side; on a tie either would do, as the distances are equal. `above == n`
      // must be tested before sorted[above] is read.
      const bool down =
          below > 0 && (above == n || median - sorted[below - 1] <= sorted[above] - median);
      const std::size_t j = down ? --below : above++;
      if (count[j] == 0) continue;
      const long double distance = std::fabs(sorted[j] - median);
      // This is the first drawn value after the lower middle one, so it holds the upper middle
      // distance.
      if (have_lower) return {median, kMadToSd * (lower_middle + distance) / 2};
      seen += count[j];
      if (seen <= k) continue;
      // One value answers alone when n is odd, or when its copies fill both middle positions.
      if (n % 2 == 1 || seen > k + 1) return {median, kMadToSd * distance};
      lower_middle = distance;
      have_lower = true;
    }
  }

 private:
  Values sorted_;
  std::vector<std::size_t> rank_;     // of each value in x, in sorted_
  std::vector<std::uint32_t> count_;  // of each sorted value in the resample
};

// The bootstrap standard errors of the median and of the robust spread.
struct BootstrapErrors {
  long double median = kUndefined;
  long double spread = kUndefined;
};
// The standard deviation of each figure over the resamples is its standard error. One value has no
// spread to resample, and more than UINT32_MAX would not fit the 32-bit indexes.
BootstrapErrors bootstrap_errors(const Values& x, Resamples& resamples) {
  BootstrapErrors errors;
  if (x.size() < 2 || x.size() > UINT32_MAX) return errors;
  CountedResample resample(x);
  Values medians, spreads;
  medians.reserve(kBootstrapResamples);
  spreads.reserve(kBootstrapResamples);
  for (std::uint64_t b = 0; b < kBootstrapResamples; ++b) {
    // The span may lie in a buffer that the next call of `of` overwrites, so it is used up at
    // once.
    resample.draw(resamples.of(x.size(), b));
    const MedianAndSpread figures = resample.figures();
    medians.push_back(figures.median);
    spreads.push_back(figures.spread);
  }
  errors.median = standard_deviation(medians);
  errors.spread = standard_deviation(spreads);
  return errors;
}

// Heavy tails make an MCSE that rests on the moments of the estimates
// unreliable; a formula MCSE far from the resampling one shows it.
void warn(Estimate& e, long double kurtosis) {
  // Needs value, mcse and formula_mcse already set; assigning the estimate anew afterwards would
  // lose the marks. An undefined kurtosis fails the comparison below and marks nothing.
  if (std::isnan(e.value) || e.mcse == 0) return;
  if (kurtosis > kHeavyTailKurtosis) e.heavy_kurtosis = kurtosis;
  if (e.formula_mcse > 0 && e.mcse > 0 && std::isfinite(e.formula_mcse) && std::isfinite(e.mcse)) {
    // The larger of the two ratios, so it does not matter which MCSE is the greater: 0.01 against
    // 0.025 gives 2.5 and is marked, a factor of exactly 2 is not.
    const long double factor = std::max(e.mcse / e.formula_mcse, e.formula_mcse / e.mcse);
    if (factor > 2) e.formula_factor = factor;
  }
}

}  // namespace

// Gives the same indexes whether they are kept or drawn anew, as draw_indexes depends on n and b
// alone. `b` must be below kBootstrapResamples. A span of a size that is not kept lasts only until
// the next call.
std::span<const std::uint32_t> Resamples::of(std::size_t n, std::uint64_t b) {
  auto kept = kept_.find(n);
  // All resamples of a size are kept together or not at all, and the limit covers all sizes
  // together. A size that no longer fits is drawn again on each call.
  if (kept == kept_.end() && kept_count_ + kBootstrapResamples * n <= kKeptIndexes) {
    std::vector<std::uint32_t> all(kBootstrapResamples * n);
    for (std::uint64_t r = 0; r < kBootstrapResamples; ++r) draw_indexes(n, r, all.data() + r * n);
    kept_count_ += all.size();
    kept = kept_.emplace(n, std::move(all)).first;
  }
  if (kept != kept_.end()) return std::span<const std::uint32_t>(kept->second).subspan(b * n, n);
  one_.resize(n);
  draw_indexes(n, b, one_.data());
  return one_;
}

std::string_view method_name(McseMethod method) {
  switch (method) {
    case McseMethod::formula:
      return "formula";
    case McseMethod::jackknife:
      return "jackknife";
    case McseMethod::bootstrap:
      return "bootstrap";
  }
  return "formula";
}

std::string_view method_tag(McseMethod method) {
  switch (method) {
    case McseMethod::jackknife:
      return " [jk]";
    case McseMethod::bootstrap:
      return " [bs]";
    case McseMethod::formula:
      break;
  }
  return "";
}

bool Estimate::flagged() const {
  return !std::isnan(heavy_kurtosis) || !std::isnan(formula_factor);
}

// Tests the same two fields as flagged, so the text is empty exactly when flagged is false.
std::string warning_text(const Estimate& e) {
  std::string text;
  if (!std::isnan(e.heavy_kurtosis)) {
    text = "heavy tails: kurtosis " + three_digits(e.heavy_kurtosis) + " (3 for a Gaussian)";
  }
  if (!std::isnan(e.formula_factor)) {
    text += (text.empty() ? "" : "; ") + std::string("the formula MCSE ") +
            four_digits(e.formula_mcse) + " differs from the " +
            std::string(method_name(e.method)) + "'s by a factor of " +
            three_digits(e.formula_factor);
  }
  return text;
}

std::string three_digits(long double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3Lg", value);
  return text;
}

std::string two_digits(long double value) {
  // Below 10 the %g form is short enough, and values that are not finite must not reach the
  // logarithm.
  if (!std::isfinite(value) || std::fabs(value) < 10) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2Lg", value);
    return std::isnan(value) ? "undefined" : text;
  }
  // Rounds to two digits without an exponent, where %.2Lg would write 1.2e+03: for 1234 the unit
  // is 10^(3 - 1) = 100, 12.34 rounds to 12, and the text is 1200.
  const long double unit = std::pow(10.0L, std::floor(std::log10(std::fabs(value))) - 1);
  char text[48];
  std::snprintf(text, sizeof text, "%.0Lf", std::round(value / unit) * unit);
  return text;
}

std::string four_digits(long double value) {
  if (std::isnan(value)) return "undefined";
  char text[32];
  std::snprintf(text, sizeof text, "%.4Lg", value);
  return text;
}

// The finite values feed all measures but the relative efficiency, which pairs the raw inputs. The
// standard deviation from empirical_se serves the mean and the bias as well, so it is computed
// before them.
Performance assess(std::span<const double> values, std::optional<long double> true_value,
                   std::optional<std::span<const double>> reference, Resamples& resamples) {
  Performance p;
  p.samplings = values.size();
  // Set before the early return, so that even an undefined estimate names its method.
  p.emp_se.method = p.mse.method = p.rmse.method = p.rel_eff.method = McseMethod::jackknife;
  p.median_bias.method = p.robust_spread.method = McseMethod::bootstrap;
  Values x = finite_values(values, p.non_finite);
  if (x.empty()) return p;
  const Moments m = moments_of(x);
  const long double n = m.n;
  p.kurtosis = m.kurtosis;
  p.emp_se = empirical_se(x, m);
  const long double sd = p.emp_se.value;
  p.mean = mean_estimate(m.mean, sd, n);
  if (true_value) {
    const long double t = *true_value;
    p.bias = mean_estimate(m.mean - t, sd, n);
    // A true value of 0 leaves the relative bias undefined. The MCSE is divided by |t| to stay
    // positive: with t = -2 and a mean of -2.2 the bias is -0.2 and the relative bias 0.1.
    if (t != 0) p.rel_bias = {(m.mean - t) / t, p.bias.mcse / std::fabs(t)};
    Values squared_errors;
    squared_errors.reserve(x.size());
    for (const long double v : x) squared_errors.push_back((v - t) * (v - t));
    const Moments e = moments_of(squared_errors);
    // The jackknife SE of a mean is Table 6's formula for the MSE's MCSE.
    p.mse = {e.mean, n >= 2 ? std::sqrt(e.sum_squares / (n * (n - 1))) : kUndefined,
             McseMethod::jackknife};
    p.rmse = {std::sqrt(e.mean), kUndefined, McseMethod::jackknife};
    if (x.size() >= 2) {
      Values leave_one_out;
      leave_one_out.reserve(x.size());
      for (const long double error : squared_errors) {
        // The mean squared error without one sampling, from the total: for 1, 4, 4 the mean is 3,
        // and without the 1 it is (9 - 1) / 2 = 4, so the RMSE is 2. Rounding could make the
        // difference slightly negative, hence the floor of 0.
        leave_one_out.push_back(
            std::sqrt(std::max<long double>(0, (n * e.mean - error) / (n - 1))));
      }
      p.rmse.mcse = jackknife_se(leave_one_out);
    }
  }
  if (reference) {
    // Uses `values`, not `x`: dropping values has shifted the positions in `x`, which would pair
    // different samplings.
    const Pairs pairs = finite_pairs(values, *reference);
    p.rel_eff = relative_efficiency(pairs);
    // Either side's tails can upset the ratio, so the larger kurtosis counts; fmax passes over an
    // undefined one.
    warn(p.rel_eff, std::fmax(moments_of(pairs.a).kurtosis, moments_of(pairs.b).kurtosis));
  }
  // Runs after the estimates are assigned. Those that need a true value are undefined without one,
  // and warn skips them.
  for (Estimate* e : {&p.mean, &p.bias, &p.rel_bias, &p.emp_se, &p.mse, &p.rmse})
    warn(*e, m.kurtosis);

  const BootstrapErrors errors = bootstrap_errors(x, resamples);
  // A copy, because median_and_spread overwrites its input.
  Values sorted = x;
  const MedianAndSpread figures = median_and_spread(sorted);
  p.robust_spread = {figures.spread, errors.spread, McseMethod::bootstrap};
  if (true_value)
    p.median_bias = {figures.median - *true_value, errors.median, McseMethod::bootstrap};
  return p;
}

// Coverage is the share of intervals that hold the true value; BE coverage is the share that hold
// the mean of the midpoints, which needs no true value. Both are shares of all the finite pairs.
IntervalPerformance assess_interval(std::span<const double> lower, std::span<const double> upper,
                                    std::optional<long double> true_value, Resamples& resamples) {
  IntervalPerformance p;
  p.samplings = std::min(lower.size(), upper.size());
  const Pairs ends = finite_pairs(lower, upper);
  p.non_finite = ends.left_out;
  const std::size_t count = ends.a.size();
  p.be_coverage.method = McseMethod::bootstrap;
  if (count == 0) return p;
  Values widths, midpoints;
  // The ends sorted, to count the intervals that cover a value c: those
  // with lo <= c but not hi < c (one with lo > hi covers nothing).
  Values lows, highs;
  for (std::size_t j = 0; j < count; ++j) {
    widths.push_back(ends.b[j] - ends.a[j]);
    midpoints.push_back((ends.a[j] + ends.b[j]) / 2);
    // An interval with its ends reversed stays out of the counting lists but still counts in the
    // denominator, so it lowers the coverage.
    if (ends.a[j] <= ends.b[j]) {
      lows.push_back(ends.a[j]);
      highs.push_back(ends.b[j]);
    }
  }
  std::sort(lows.begin(), lows.end());
  std::sort(highs.begin(), highs.end());
  // Starts at or below c, less ends before c. For [1, 3], [2, 5], [4, 6] and c = 4 that is 3 - 1 =
  // 2. Each list may be sorted on its own because only the two totals matter, and lo <= hi keeps
  // the difference from going below 0.
  const auto covering = [&](long double c) {
    return static_cast<std::size_t>(
        (std::upper_bound(lows.begin(), lows.end(), c) - lows.begin()) -
        (std::lower_bound(highs.begin(), highs.end(), c) - highs.begin()));
  };
  if (true_value) p.coverage = share_estimate(covering(*true_value), count);

  // The centre is estimated too, and heavy tails move it far: the
  // bootstrap counts that, the binomial formula does not. (The jackknife
  // would not do: a count jumps whenever an end lies near the centre.)
  const Moments centre = moments_of(midpoints);
  const Estimate binomial = share_estimate(covering(centre.mean), count);
  Estimate& be = p.be_coverage;
  // The binomial MCSE goes in as the formula's, for warn to compare with the bootstrap's.
  be = {binomial.value, kUndefined, McseMethod::bootstrap, binomial.mcse};
  if (count >= 2 && count <= UINT32_MAX) {
    Values shares;
    for (std::uint64_t b = 0; b < kBootstrapResamples; ++b) {
      const std::span<const std::uint32_t> drawn = resamples.of(count, b);
      long double sum = 0;
      for (const std::uint32_t j : drawn) sum += midpoints[j];
      // The centre is estimated again from each resample before its intervals are counted;
      // centre.n equals `count`.
      const long double c = sum / centre.n;
      std::size_t hits = 0;
      for (const std::uint32_t j : drawn) hits += ends.a[j] <= c && c <= ends.b[j];
      shares.push_back(static_cast<long double>(hits) / centre.n);
    }
    be.mcse = standard_deviation(shares);
  }
  warn(be, centre.kurtosis);
  p.width =
      mean_estimate(mean_of(widths), standard_deviation(widths), static_cast<long double>(count));
  warn(p.width, moments_of(widths).kurtosis);
  return p;
}

// A two-sided test: a value rejects when its size is strictly above `critical`. With a critical
// value of 2, the values 2.5, -3, 0.5 and 2 give two hits of four, a rejection of 0.5. Values that
// are not finite are left out of the denominator.
TestPerformance assess_test(std::span<const double> values, long double critical) {
  TestPerformance p;
  p.samplings = values.size();
  const Values x = finite_values(values, p.non_finite);
  std::size_t hits = 0;
  for (const long double v : x) hits += std::fabs(v) > critical;
  p.rejection = share_estimate(hits, x.size());
  return p;
}

// Compares the standard error a model reports with the spread the estimates really show. The
// relative error is model SE / empirical SE - 1, so 2 against 2.5 gives -0.2: the model claims too
// little.
ModelSePerformance assess_model_se(std::span<const double> estimates,
                                   std::span<const double> standard_errors, long double divisor) {
  ModelSePerformance p;
  p.samplings = std::min(estimates.size(), standard_errors.size());
  const Pairs pairs = finite_pairs(estimates, standard_errors);
  p.non_finite = pairs.left_out;
  p.rel_error.method = McseMethod::jackknife;
  // The negated comparison also turns away a divisor that is not a number.
  if (pairs.a.empty() || !(divisor > 0) || !std::isfinite(divisor)) return p;
  Values variances;
  // Variances are averaged and the root taken afterwards: with a divisor of 1, standard errors 1
  // and 7 give sqrt((1 + 49) / 2) = 5, not 4.
  for (const long double se : pairs.b) variances.push_back(se * se / divisor);
  const Moments v = moments_of(variances);
  const Moments x = moments_of(pairs.a);
  const long double n = v.n;
  p.kurtosis = x.kurtosis;
  const long double model_se = std::sqrt(v.mean);
  p.model_se.value = model_se;
  if (variances.size() < 2) return p;
  const long double var_of_variances = v.sum_squares / (n - 1);
  // The root's error follows from that of the mean variance: var / n divided by 4 times the mean.
  // A model SE of 0 would divide by 0 and keeps its MCSE undefined.
  if (model_se > 0) p.model_se.mcse = std::sqrt(var_of_variances / (4 * n * v.mean));
  // The model SE rests on the variances, so their kurtosis counts here; the relative error below
  // is judged by that of the estimates.
  warn(p.model_se, v.kurtosis);
  const long double emp_se = std::sqrt(x.sum_squares / (n - 1));
  // Estimates that are all equal have no empirical SE to compare with, so the relative error stays
  // undefined.
  if (!(emp_se > 0)) return p;
  Estimate& rel = p.rel_error;
  rel.value = model_se / emp_se - 1;
  if (model_se > 0) {
    // Under the root stand the relative variances of the two standard errors: the model's, and 1 /
    // (2 (n - 1)) for the empirical one, as in empirical_se.
    rel.formula_mcse = model_se / emp_se *
                       std::sqrt(var_of_variances / (4 * n * v.mean * v.mean) + 1 / (2 * (n - 1)));
  }
  if (variances.size() >= 3) {
    Values leave_one_out;
    // Leaves sampling j out of both figures at once, since its estimate and its standard error
    // belong together.
    for (std::size_t j = 0; j < variances.size(); ++j) {
      const long double model =
          std::sqrt(std::max<long double>(0, (n * v.mean - variances[j]) / (n - 1)));
      const long double empirical = std::sqrt(sum_squares_without(x, pairs.a[j]) / (n - 2));
      leave_one_out.push_back(empirical > 0 ? model / empirical - 1 : kUndefined);
    }
    rel.mcse = jackknife_se(leave_one_out);
  }
  warn(rel, x.kurtosis);
  return p;
}

}  // namespace wb::summary
