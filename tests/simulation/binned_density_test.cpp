// Every distribution of both editions against its law: many values of one
// sampling binned, and the counts compared with the probabilities of the
// bins under the distribution function (or mass function) by a chi-square
// bound. The moment tests pass for a wrong shape with the right mean and
// variance; this test does not.
//
// The bound: the probability that the chi-square statistic of a correct
// law reaches it is below 1e-6 (one run in a million of a good generator
// fails), while a law off by a few percent in any bin of 200,000 values
// lies far beyond it. The uniforms are the editions' own streams, seeded as
// the fixture seeds them, and the long stream at key 0, so each row comes
// out the same at every run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

using testing::kRovakEdition;
using testing::kRovinEdition;
using testing::Simulation;

using ld = long double;

// ------------------------------------------------------ the laws

ld normal_cdf(ld x) { return 0.5L * std::erfc(-x / std::numbers::sqrt2_v<ld>); }
ld normal_density(ld x) { return std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi_v<ld>); }

// P(a, x), the regularized lower incomplete gamma function, by its series
// (x below about a + 40 here) or, beyond, one minus the continued fraction
// of Q (Numerical Recipes, 3rd ed., 6.2).
ld lower_gamma_p(ld a, ld x) {
  if (x <= 0) return 0;
  const ld log_prefix = a * std::log(x) - x - std::lgamma(a);
  if (x < a + 1) {
    ld term = 1 / a, sum = term;
    for (int n = 1; n < 10000 && std::fabs(term) > std::fabs(sum) * 1e-18L; ++n) {
      term *= x / (a + n);
      sum += term;
    }
    return sum * std::exp(log_prefix);
  }
  constexpr ld kTiny = 1e-300L;
  ld b = x + 1 - a, c = 1 / kTiny, d = 1 / b, h = d;
  for (int i = 1; i < 10000; ++i) {
    const ld an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const ld step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-18L) break;
  }
  return 1 - std::exp(log_prefix) * h;
}

// The probability that a chi-square variable of `df` degrees of freedom
// reaches x.
ld chi_square_tail(ld x, int df) { return 1 - lower_gamma_p(df / 2.0L, x / 2); }

ld binomial_coefficient(int n, int k) {
  return std::exp(std::lgamma(n + 1.0L) - std::lgamma(k + 1.0L) - std::lgamma(n - k + 1.0L));
}

// ------------------------------------------------------ the rows

// A continuous law: its distribution function, and the range binned in
// equal widths (values outside fall in the two outer bins). A counting
// law: its mass at 0, 1, 2, ... (values from `first` on, the rest in one
// last bin).
struct Law {
  std::function<ld(ld)> cdf;  // continuous
  double low = 0, high = 0;
  std::function<ld(int)> mass;  // counting
  int first = 0, last = 0;
};

struct Row {
  const char* name;
  float code;
  DistributionParameters parameters;
  Law law;
  int values = 200000;
};

DistributionParameters with(float lambda, float alpha, float k, float mu, float sigma, float n,
                            double p) {
  DistributionParameters d;
  d.lambda = lambda;
  d.alpha = alpha;
  d.k = k;
  d.mu = mu;
  d.sigma = sigma;
  d.n = n;
  d.p = p;
  return d;
}

Law continuous(std::function<ld(ld)> cdf, double low, double high) {
  return {std::move(cdf), low, high, nullptr, 0, 0};
}
Law counting(std::function<ld(int)> mass, int first, int last) {
  return {nullptr, 0, 0, std::move(mass), first, last};
}

const ld kPi = std::numbers::pi_v<ld>;

std::vector<Row> rows() {
  const DistributionParameters none{};
  return {
      {"uniform", 1, none, continuous([](ld x) { return std::clamp(x, 0.0L, 1.0L); }, 0, 1)},
      {"Cauchy", 2, none, continuous([](ld x) { return 0.5L + std::atan(x) / kPi; }, -20, 20)},
      // The dialogue fixes mu 0 and sigma 1 for code 3.
      {"Gaussian(0,1)", 3, with(0, 0, 0, 0, 1, 0, 0), continuous(normal_cdf, -4, 4)},
      {"exponential, lambda 2", 4, with(2, 0, 0, 0, 0, 0, 0),
       continuous([](ld x) { return x <= 0 ? 0 : 1 - std::exp(-2 * x); }, 0, 3)},
      {"double exponential, lambda 2", 5, with(2, 0, 0, 0, 0, 0, 0),
       continuous([](ld x) { return x < 0 ? std::exp(2 * x) / 2 : 1 - std::exp(-2 * x) / 2; }, -3,
                  3)},
      {"logistic", 6, none, continuous([](ld x) { return 1 / (1 + std::exp(-x)); }, -7, 7)},
      {"Weibull, lambda 2, alpha 1.5", 7, with(2, 1.5f, 0, 0, 0, 0, 0),
       continuous([](ld x) { return x <= 0 ? 0 : 1 - std::exp(-2 * std::pow(x, 1.5L)); }, 0, 2.5)},
      // Z / U: the mean of Phi(x u) over u, Phi(x) - (phi(0) - phi(x)) / x.
      {"slash", 8, none,
       continuous(
           [](ld x) {
             if (x == 0) return 0.5L;
             return normal_cdf(x) - (normal_density(0) - normal_density(x)) / x;
           },
           -10, 10)},
      {"CN(0.1, 3)", 9, with(0, 0.1f, 3, 0, 0, 0, 0),
       continuous([](ld x) { return 0.9L * normal_cdf(x) + 0.1L * normal_cdf(x / 3); }, -8, 8)},
      // One value in ten (positions 1, 11, ...) k times wider.
      {"one-wider, k 3", 10, with(0, 0, 3, 0, 0, 0, 0),
       continuous([](ld x) { return 0.9L * normal_cdf(x) + 0.1L * normal_cdf(x / 3); }, -8, 8)},
      {"Gaussian(1, 2^2)", 11, with(0, 0, 0, 1, 2, 0, 0),
       continuous([](ld x) { return normal_cdf((x - 1) / 2); }, -7, 9)},
      // floor(3.5) = 3 exponential terms: Erlang(3) of rate 2.
      {"gamma, lambda 2, alpha 3.5", 12, with(2, 3.5f, 0, 0, 0, 0, 0),
       continuous([](ld x) { return lower_gamma_p(3, 2 * x); }, 0, 6)},
      {"chi-squared, n 3", 13, with(0, 0, 0, 0, 0, 3, 0),
       continuous([](ld x) { return lower_gamma_p(1.5L, x / 2); }, 0, 16)},
      {"Bernoulli, p 0.3", 14, with(0, 0, 0, 0, 0, 0, 0.3),
       counting([](int k) { return k == 1 ? 0.3L : 0.7L; }, 0, 1)},
      {"geometric, p 0.3", 15, with(0, 0, 0, 0, 0, 0, 0.3),
       counting([](int k) { return std::pow(0.7L, k - 1) * 0.3L; }, 1, 25)},
      {"binomial, p 0.3, N 10", 16, with(0, 0, 0, 0, 0, 10, 0.3),
       counting(
           [](int k) {
             return binomial_coefficient(10, k) * std::pow(0.3L, k) * std::pow(0.7L, 10 - k);
           },
           0, 10)},
      {"Poisson, lambda 3", 17, with(3, 0, 0, 0, 0, 0, 0),
       counting([](int k) { return std::exp(k * std::log(3.0L) - 3 - std::lgamma(k + 1.0L)); }, 0,
                14)},
      // Beyond lambda 103.28 the product is held in extended precision.
      {"Poisson, lambda 110", 17, with(110, 0, 0, 0, 0, 0, 0),
       counting([](int k) { return std::exp(k * std::log(110.0L) - 110 - std::lgamma(k + 1.0L)); },
                70, 150),
       20000},
  };
}

// The bins' expected counts and observed counts; neighbours whose expected
// count is below 5 are merged, as the chi-square approximation asks.
struct Bins {
  std::vector<ld> expected;
  std::vector<ld> observed;

  void merge_small() {
    Bins merged;
    ld e = 0, o = 0;
    for (std::size_t b = 0; b < expected.size(); ++b) {
      e += expected[b];
      o += observed[b];
      if (e >= 5) {
        merged.expected.push_back(e);
        merged.observed.push_back(o);
        e = o = 0;
      }
    }
    if (e > 0 && !merged.expected.empty()) {
      merged.expected.back() += e;
      merged.observed.back() += o;
    }
    *this = merged;
  }
  ld chi_square() const {
    ld sum = 0;
    for (std::size_t b = 0; b < expected.size(); ++b)
      sum += (observed[b] - expected[b]) * (observed[b] - expected[b]) / expected[b];
    return sum;
  }
};

Bins binned(const Law& law, const std::vector<float>& values) {
  const auto n = static_cast<ld>(values.size());
  Bins bins;
  if (law.cdf) {
    constexpr int kInner = 60;
    const double width = (law.high - law.low) / kInner;
    // Bin 0 below low, 1..kInner between, kInner + 1 from high on.
    bins.expected.assign(kInner + 2, 0);
    bins.observed.assign(kInner + 2, 0);
    ld below = 0;
    for (int b = 0; b <= kInner; ++b) {
      const ld edge = law.cdf(law.low + b * width);
      bins.expected[static_cast<std::size_t>(b)] = (edge - below) * n;
      below = edge;
    }
    bins.expected[kInner + 1] = (1 - below) * n;
    for (float v : values) {
      int b = kInner + 1;
      if (v < law.low) {
        b = 0;
      } else if (v < law.high) {
        b = 1 + std::min(kInner - 1, static_cast<int>((v - law.low) / width));
      }
      ++bins.observed[static_cast<std::size_t>(b)];
    }
  } else {
    const std::size_t size = static_cast<std::size_t>(law.last - law.first) + 2;
    bins.expected.assign(size, 0);
    bins.observed.assign(size, 0);
    ld counted = 0;
    for (int k = law.first; k <= law.last; ++k) {
      bins.expected[static_cast<std::size_t>(k - law.first)] = law.mass(k) * n;
      counted += law.mass(k);
    }
    bins.expected[size - 1] = (1 - counted) * n;  // beyond last (or below first)
    for (float v : values) {
      std::size_t b = size - 1;
      if (v >= law.first && v <= law.last && v == std::floor(v))
        b = static_cast<std::size_t>(v - law.first);
      ++bins.observed[b];
    }
  }
  bins.merge_small();
  return bins;
}

constexpr ld kLeastTail = 1e-6L;

// Every row's values drawn from `edition`'s stream, against its law.
void expect_every_law(const Edition& edition, std::string_view stream) {
  for (const Row& row : rows()) {
    Simulation simulation(edition);
    simulation.parameters() = row.parameters;
    const std::vector<float> values = simulation.generate(row.code, static_cast<float>(row.values));
    const Bins bins = binned(row.law, values);
    const int df = static_cast<int>(bins.expected.size()) - 1;
    ASSERT_GE(df, 1) << row.name;
    const ld statistic = bins.chi_square();
    EXPECT_GT(chi_square_tail(statistic, df), kLeastTail)
        << edition.name << stream << " " << row.name << ": chi-square "
        << static_cast<double>(statistic) << " on " << df << " degrees of freedom";
  }
}

TEST(BinnedDensity, EveryDistributionOfBothEditionsFollowsItsLaw) {
  expect_every_law(kRovakEdition, "");
  expect_every_law(kRovinEdition, "");
}

// The same on the long stream (--generator philox), in both editions.
TEST(BinnedDensity, EveryDistributionOnTheLongStreamFollowsItsLaw) {
  expect_every_law(testing::kRovakLongStreamEdition, " on the long stream");
  expect_every_law(testing::kRovinLongStreamEdition, " on the long stream");
}

// The bound catches the wrong shape the moments let through: logistic
// values rescaled to the Gaussian's mean and variance are no Gaussian.
TEST(BinnedDensity, TheBoundRefusesAWrongShapeWithTheRightMoments) {
  Simulation simulation(kRovinEdition);
  std::vector<float> logistic = simulation.generate(6, 200000);
  const float scale = static_cast<float>(std::sqrt(3.0L) / kPi);  // variance pi^2 / 3 to 1
  for (float& v : logistic) v *= scale;
  const Bins bins = binned(continuous(normal_cdf, -4, 4), logistic);
  EXPECT_LT(chi_square_tail(bins.chi_square(), static_cast<int>(bins.expected.size()) - 1),
            kLeastTail);
}

// The law helpers against values worked out elsewhere.
TEST(BinnedDensity, LawsAtKnownPoints) {
  EXPECT_NEAR(static_cast<double>(lower_gamma_p(1.5L, 3.0L / 2)), 0.6083748237289110, 1e-14);
  EXPECT_NEAR(static_cast<double>(lower_gamma_p(3, 2)), 1 - 5 * std::exp(-2.0), 1e-14);
  EXPECT_NEAR(static_cast<double>(lower_gamma_p(3, 60)), 1.0, 1e-14);
  EXPECT_NEAR(static_cast<double>(chi_square_tail(3.841458820694124L, 1)), 0.05, 1e-12);
  EXPECT_NEAR(static_cast<double>(chi_square_tail(124.3421134, 100)), 0.05, 1e-8);
  EXPECT_NEAR(static_cast<double>(normal_cdf(1.959963984540054L)), 0.975, 1e-15);
}

}  // namespace
}  // namespace wb
