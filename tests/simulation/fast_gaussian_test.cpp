// The guarded double-precision path of codes 3 and 11 against the extended
// formulas, bit for bit: over the generators' own sequences (ROVIN: every
// pair of its period; ROVAK: the first pairs from every time of day it can
// be seeded from, and 10^6 pairs from ten of them), uniforms where the
// formulas are delicate (cosine near 0, radius near 0 and infinity) and
// arbitrary mu and sigma; the cosine within its bound; how often the guard
// hands a value to the extended formulas; and the sample loop's draws.

#include "simulation/fast_gaussian.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <vector>

#include "simulation/clock_seeded_generator.h"
#include "simulation/normal_family.h"
#include "simulation/sample_request.h"
#include "simulation/turns_cosine.h"
#include "simulation/twenty_four_bit_generator.h"

namespace wb {
namespace {

using sim::Extended;

// The sanitizer build is unoptimised: it checks fewer values.
#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr std::int64_t kScale = 64;
#else
constexpr std::int64_t kScale = 1;
#endif

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kFloatMax = std::numeric_limits<float>::max();
const double kPi = static_cast<double>(4.0L * std::atan(1.0L));

// Hands out a, then b.
struct TwoUniforms {
  double a, b;
  int drawn = 0;
  double next_uniform() { return drawn++ == 0 ? a : b; }
};

// Compares the fast path with the extended formulas value by value and
// counts the values the guard hands back.
class Comparison {
 public:
  Comparison(SimulationFormulas formulas, float mu, float sigma)
      : rovak_(formulas == SimulationFormulas::rovak),
        c_(sim::make_formula_constants(kPi)),
        f_(sim::make_fast_gaussian_constants(c_, mu, sigma)),
        mu_(mu),
        sigma_(sigma) {}

  void check(double a, double b) {
    TwoUniforms exact_draws{a, b}, fast_draws{a, b};
    const float exact =
        static_cast<float>(rovak_ ? sim::gaussian_rovak(exact_draws, c_, mu_, sigma_)
                                  : sim::gaussian_rovin(exact_draws, c_, mu_, sigma_));
    const float fast = rovak_ ? sim::fast_gaussian_rovak(fast_draws, c_, f_)
                              : sim::fast_gaussian_rovin(fast_draws, c_, f_);
    ++values;
    if (std::bit_cast<std::uint32_t>(exact) != std::bit_cast<std::uint32_t>(fast) ||
        fast_draws.drawn != 2) {
      if (++mismatches <= 5)
        ADD_FAILURE() << std::hexfloat << "U1 " << a << " U2 " << b << " mu " << mu_ << " sigma "
                      << sigma_ << ": extended " << exact << ", fast " << fast << " after "
                      << fast_draws.drawn << " draws";
    }
    float cosine = 0, value = 0;
    if (rovak_) {
      if (!sim::fast_cosine_rovak(a, f_, cosine)) {
        ++fallbacks;
        cosine = static_cast<float>(sim::cosine_rovak(a, c_));
      }
      if (!sim::fast_value_rovak(cosine, b, f_, value)) ++fallbacks;
    } else if (!sim::fast_value_rovin(a, b, f_, value)) {
      ++fallbacks;
    }
  }

  std::int64_t values = 0, fallbacks = 0, mismatches = 0;

 private:
  bool rovak_;
  sim::FormulaConstants c_;
  sim::FastGaussianConstants f_;
  Extended mu_, sigma_;
};

void report(const char* what, const Comparison& comparison) {
  std::printf("%s: %lld values, %lld handed to the extended formulas (%.2e per value)\n", what,
              static_cast<long long>(comparison.values),
              static_cast<long long>(comparison.fallbacks),
              static_cast<double>(comparison.fallbacks) / static_cast<double>(comparison.values));
}

// --------------------------------------------------- the generators' sequences

// Every ROVIN pair (U1, U2) that can occur: U2 is the successor of U1, and
// the period runs through all 2^24 states. In 8 parts, which run in
// parallel.
constexpr int kRovinParts = 8;
class RovinPeriodPart : public ::testing::TestWithParam<int> {};

TEST_P(RovinPeriodPart, EveryPairGivesTheExtendedFloats) {
  constexpr std::int64_t kPairs = (std::int64_t{1} << 24) / kRovinParts;
  TwentyFourBitGenerator generator;
  generator.set_state(0);
  for (std::int64_t k = 0; k < GetParam() * kPairs; ++k) generator.next_uniform();
  Comparison comparison(SimulationFormulas::rovin, 0, 1);
  double a = generator.next_uniform();
  for (std::int64_t k = 0; k < kPairs / kScale; ++k) {
    const double b = generator.next_uniform();
    comparison.check(a, b);
    a = b;
  }
  report("ROVIN, Gaussian(0,1), part of the period", comparison);
  EXPECT_EQ(comparison.mismatches, 0);
  EXPECT_LT(comparison.fallbacks, comparison.values / 100'000 + 10);
}
INSTANTIATE_TEST_SUITE_P(FastGaussian, RovinPeriodPart, ::testing::Range(0, kRovinParts));

// 10^6 pairs from each of 10 seeds.
class RovakSequence : public ::testing::TestWithParam<int> {};

TEST_P(RovakSequence, GivesTheExtendedFloats) {
  ClockSeededGenerator generator;
  generator.set_state(static_cast<double>(GetParam() * 8641) / 86400);
  Comparison comparison(SimulationFormulas::rovak, 0, 1);
  for (std::int64_t k = 0; k < 1'000'000 / kScale; ++k) {
    const double a = generator.next_uniform();
    comparison.check(a, generator.next_uniform());
  }
  report("ROVAK, Gaussian(0,1), one seed", comparison);
  EXPECT_EQ(comparison.mismatches, 0);
  EXPECT_LT(comparison.fallbacks, comparison.values / 100'000 + 10);
}
INSTANTIATE_TEST_SUITE_P(FastGaussian, RovakSequence, ::testing::Range(0, 10));

// Every time of day a pass can be seeded from (0 to 86400 seconds): the
// first pairs each pass of codes 3 and 11 draws, U1 and U2 from the seed on.
// The seeds interleaved over 32 parts, which run in parallel.
constexpr int kSeedParts = 32;
constexpr int kPairsPerSeed = 1024;
class RovakEverySeedPart : public ::testing::TestWithParam<int> {};

TEST_P(RovakEverySeedPart, FirstPairsGiveTheExtendedFloats) {
  Comparison comparison(SimulationFormulas::rovak, 0, 1);
  for (int second = GetParam(); second <= ClockSeededGenerator::kSecondsPerDay;
       second += kSeedParts * static_cast<int>(kScale)) {
    ClockSeededGenerator generator;
    generator.set_state(
        ClockSeededGenerator::seed_from({second / 3600, second / 60 % 60, second % 60, 0}));
    for (int k = 0; k < kPairsPerSeed; ++k) {
      const double a = generator.next_uniform();
      comparison.check(a, generator.next_uniform());
    }
  }
  report("ROVAK, Gaussian(0,1), every seed's first pairs, one part", comparison);
  EXPECT_EQ(comparison.mismatches, 0);
  EXPECT_LT(comparison.fallbacks, comparison.values / 100'000 + 10);
}
INSTANTIATE_TEST_SUITE_P(FastGaussian, RovakEverySeedPart, ::testing::Range(0, kSeedParts));

// ------------------------------------------------------------ the cosine

std::vector<double> ulps_around(double x, int k);

// turns_cosine within its stated 2.5e of cos(2 pi a): every a of ROVIN's
// grid and arbitrary a in [0, 1], against the extended cosine (itself
// within about 2^-61).
TEST(FastGaussian, TurnsCosineIsWithinItsBound) {
  constexpr double kBound = 2.5 * sim::kUnitRoundoff;
  const Extended two_pi = 2 * 3.14159265358979323846264338327950288L;
  double worst = 0;
  auto check = [&](double a) {
    const double error = static_cast<double>(
        std::fabs(static_cast<Extended>(sim::turns_cosine(a)) - std::cos(two_pi * a)));
    if (error > worst) worst = error;
    if (error > kBound) ADD_FAILURE() << std::hexfloat << "a " << a << ": error " << error;
  };
  for (std::int64_t k = 0; k <= (std::int64_t{1} << 24); k += kScale) check(std::ldexp(k, -24));
  std::mt19937_64 random(13);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int k = 0; k < 4'000'000 / kScale; ++k) check(uniform(random));
  for (double x : {0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1.0})
    for (double a : ulps_around(x, 100)) check(a);
  std::printf("turns_cosine: largest error %.3f e\n", worst / sim::kUnitRoundoff);
}

// ------------------------------------------------------------ delicate inputs

// k neighbours on each side of x, x included, clipped to [0, 1].
std::vector<double> around(double x, int k, double step) {
  std::vector<double> values;
  for (int i = -k; i <= k; ++i) {
    const double v = x + i * step;
    if (v >= 0 && v <= 1) values.push_back(v);
  }
  return values;
}
std::vector<double> ulps_around(double x, int k) {
  std::vector<double> values{x};
  double up = x, down = x;
  for (int i = 0; i < k; ++i) {
    up = std::nextafter(up, 2.0);
    down = std::nextafter(down, -1.0);
    if (up <= 1) values.push_back(up);
    if (down >= 0) values.push_back(down);
  }
  return values;
}
void append(std::vector<double>& to, const std::vector<double>& values) {
  to.insert(to.end(), values.begin(), values.end());
}

// U1 where the cosine is 0 or +-1; U2 where the radius is 0 or infinite.
std::vector<double> delicate_first(bool rovak) {
  std::vector<double> a;
  for (double x : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    if (rovak) {
      append(a, ulps_around(x, 300));
      append(a, around(x, 100, 1e-13));
      append(a, around(x, 100, 1e-9));
    } else {
      append(a, around(x, 300, 0x1p-24));
    }
  }
  if (rovak) append(a, {std::numeric_limits<double>::denorm_min(), 1e-300, 0x1p-60});
  return a;
}
std::vector<double> delicate_second(bool rovak) {
  std::vector<double> b{0.0, 0x1p-24, 0x1p-23, 3 * 0x1p-24, 0.5, 1 - 0x1p-24, 1 - 0x1p-23};
  append(b, around(1 - 0x1p-24, 20, 0x1p-24));
  append(b, around(0.5, 20, 0x1p-24));
  if (rovak) {
    append(b, {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
               1e-300, 1e-100, 1e-20});
    append(b, ulps_around(1.0, 50));
    append(b, ulps_around(0.5, 50));
    append(b, around(1.0, 50, 1e-12));
  }
  return b;
}

struct Location {
  float mu, sigma;
};
const Location kLocations[] = {{0, 1},         {0.5f, 2},      {-3, 1e-3f},
                               {1e30f, 1e30f}, {0, kFloatMax}, {-1.25f, 1}};

TEST(FastGaussian, DelicateUniformsGiveTheExtendedFloats) {
  for (SimulationFormulas formulas : {SimulationFormulas::rovak, SimulationFormulas::rovin}) {
    const bool rovak = formulas == SimulationFormulas::rovak;
    const std::vector<double> a = delicate_first(rovak), b = delicate_second(rovak);
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> uniform(0, 1);
    for (const Location& location : kLocations) {
      Comparison comparison(formulas, location.mu, location.sigma);
      // Each delicate U1 with a few U2, each delicate U2 with a few U1.
      for (std::size_t i = 0; i < a.size(); ++i) {
        comparison.check(a[i], b[i % b.size()]);
        comparison.check(
            a[i], rovak ? uniform(random) : std::ldexp(std::floor(uniform(random) * 0x1p24), -24));
      }
      for (std::size_t j = 0; j < b.size(); ++j)
        for (std::size_t i = j % 7; i < a.size(); i += a.size() / 50 + 1)
          comparison.check(a[i], b[j]);
      EXPECT_EQ(comparison.mismatches, 0) << (rovak ? "ROVAK" : "ROVIN");
    }
  }
}

// ROVIN's formulas for U2 off the 24-bit grid, where 1/U2^2 is rounded too:
// the guard must hold for them as well.
TEST(FastGaussian, RovinFormulasOffTheGridGiveTheExtendedFloats) {
  Comparison comparison(SimulationFormulas::rovin, 0, 1);
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int k = 0; k < 200'000 / kScale; ++k) {
    comparison.check(uniform(random), uniform(random));
    comparison.check(uniform(random), 1 - std::ldexp(uniform(random), -30));
  }
  for (double b : ulps_around(std::nextafter(1.0, 0.0), 200)) comparison.check(0.1, b);
  EXPECT_EQ(comparison.mismatches, 0);
}

// ------------------------------------------------------------- mu and sigma

const float kSpecial[] = {0,      -0.0f, 1,          -1,         1e-45f, 1.17549435e-38f,
                          1e-20f, 1e20f, kFloatMax,  -kFloatMax, kInf,   -kInf,
                          kNaN,   3.5f,  -1234.5678f};

TEST(FastGaussian, AnyMuAndSigmaGiveTheExtendedFloats) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> spread(-4, 4), scale(0.1f, 10);
  for (SimulationFormulas formulas : {SimulationFormulas::rovak, SimulationFormulas::rovin}) {
    TwentyFourBitGenerator rovin;
    ClockSeededGenerator rovak;
    rovak.set_state(0.3);
    auto next = [&] {
      return formulas == SimulationFormulas::rovak ? rovak.next_uniform() : rovin.next_uniform();
    };
    auto run = [&](float mu, float sigma, int pairs) {
      Comparison comparison(formulas, mu, sigma);
      for (int k = 0; k < pairs; ++k) {
        const double a = next();
        comparison.check(a, next());
      }
      EXPECT_EQ(comparison.mismatches, 0);
    };
    for (float mu : kSpecial)
      for (float sigma : kSpecial) run(mu, sigma, 2000 / static_cast<int>(kScale));
    // Any float at all, then results near 0 (mu against sigma Z).
    for (int k = 0; k < 20'000 / kScale; ++k)
      run(std::bit_cast<float>(bits(random)), std::bit_cast<float>(bits(random)), 10);
    for (int k = 0; k < 20'000 / kScale; ++k) run(spread(random), scale(random), 10);
  }
}

// ---------------------------------------------------------------- the loop

// A sample of code 11 from the loop holds the extended formulas' values and
// leaves the generator where they leave it.
TEST(FastGaussian, SampleLoopDrawsTwoUniformsPerValueInOrder) {
  SampleRequest request;
  request.code = 11;  // Gaussian(mu, sigma^2)
  request.parameters.mu = 10;
  request.parameters.sigma = 0.5f;
  request.pi = kPi;
  const sim::FormulaConstants c = sim::make_formula_constants(kPi);
  std::vector<float> values(10'000);

  request.formulas = SimulationFormulas::rovak;
  ClockSeededGenerator rovak, rovak_copy;
  rovak.set_state(0.7);
  rovak_copy.set_state(0.7);
  rovak.fill_sample(request, values);
  for (float value : values)
    ASSERT_EQ(value, static_cast<float>(sim::gaussian_rovak(rovak_copy, c, 10.0L, 0.5L)));
  EXPECT_EQ(rovak.state(), rovak_copy.state());

  request.formulas = SimulationFormulas::rovin;
  TwentyFourBitGenerator rovin, rovin_copy;
  rovin.fill_sample(request, values);
  for (float value : values)
    ASSERT_EQ(value, static_cast<float>(sim::gaussian_rovin(rovin_copy, c, 10.0L, 0.5L)));
  EXPECT_EQ(rovin.state(), rovin_copy.state());
}

}  // namespace
}  // namespace wb
