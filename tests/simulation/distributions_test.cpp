// The 17 distribution generators: values from given uniforms, the uniforms
// each value consumes, the dispatch on the code and N, the edge cases of
// the parameters, and sample moments against theory.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "simulation/count_distributions.h"
#include "tests/simulation/simulation_fixture.h"

namespace wb {
namespace {

using testing::is_rovak;
using testing::kFreezingSecond;
using testing::kRovakEdition;
using testing::kRovakFixedPoint;
using testing::kRovinEdition;
using testing::Simulation;

const Edition* const kEditions[] = {&kRovakEdition, &kRovinEdition};
// The editions' own generators, then the long stream in each edition.
const Edition* const kStreams[] = {&kRovakEdition, &kRovinEdition,
                                   &testing::kRovakLongStreamEdition,
                                   &testing::kRovinLongStreamEdition};

// "ROVIN", or "ROVIN on the long stream".
std::string stream_name(const Edition& edition) {
  Simulation simulation(edition);
  const bool long_stream = dynamic_cast<PhiloxGenerator*>(simulation.state.uniform.get());
  return std::string(edition.name) + (long_stream ? " on the long stream" : "");
}
const float kE1 = static_cast<float>(std::exp(-1.0));  // -ln gives about 1
const float kE2 = static_cast<float>(std::exp(-2.0));  // -2 ln gives about 4
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<double> widened(const std::vector<float>& values) {
  return {values.begin(), values.end()};
}

// ------------------------------------------------- values from given uniforms

struct ValueCase {
  const char* what;
  float code;
  DistributionParameters parameters;
  std::vector<float> uniforms;  // in the order drawn
  double rovak;                 // expected X(1)
  double rovin;
  double tolerance;
  std::size_t draws;  // uniforms consumed by the value
};

DistributionParameters lambda_alpha(float lambda, float alpha) {
  DistributionParameters d;
  d.lambda = lambda;
  d.alpha = alpha;
  return d;
}
DistributionParameters alpha_k(float alpha, float k) {
  DistributionParameters d;
  d.alpha = alpha;
  d.k = k;
  return d;
}
DistributionParameters gaussian(float mu, float sigma) {
  DistributionParameters d;
  d.mu = mu;
  d.sigma = sigma;
  return d;
}
DistributionParameters trials(float n, double p) {
  DistributionParameters d;
  d.n = n;
  d.p = p;
  return d;
}

const double kLn2 = std::log(2.0), kLn3 = std::log(3.0), kLn4 = std::log(4.0);
const double kLn34 = std::log(0.75);

// A case a line.
// clang-format off
const ValueCase kValueCases[] = {
    {"uniform", 1, {}, {0.25f}, 0.25, 0.25, 0, 1},
    {"Cauchy at one half is 0", 2, {}, {0.5f}, 0, 0, 0, 1},
    {"Cauchy", 2, {}, {0.75f}, 1, 1, 1e-6, 1},
    {"Gaussian(0,1): cosine from U1, radius from U2", 3, gaussian(0, 1), {0.5f, kE2}, -2, -2, 2e-6,
     2},
    {"Gaussian(mu,sigma)", 11, gaussian(1, 3), {0.5f, kE2}, -5, -5, 1e-5, 2},
    {"exponential (ROVIN takes 1 - U)", 4, lambda_alpha(2, 0), {0.25f}, kLn4 / 2, -kLn34 / 2, 1e-6,
     1},
    {"double exponential below one half", 5, lambda_alpha(2, 0), {0.25f, 0.25f}, -kLn4 / 2,
     kLn34 / 2, 1e-6, 2},
    {"double exponential at one half is 0", 5, lambda_alpha(2, 0), {0.5f, 0.25f}, 0, 0, 0, 2},
    {"double exponential above one half", 5, lambda_alpha(2, 0), {0.75f, 0.25f}, kLn4 / 2,
     -kLn34 / 2, 1e-6, 2},
    {"logistic", 6, {}, {0.75f}, kLn3, kLn3, 1e-6, 1},
    {"logistic at one half is 0", 6, {}, {0.5f}, 0, 0, 0, 1},
    {"Weibull", 7, lambda_alpha(2, 0.5f), {0.25f}, kLn4 * kLn4 / 4, kLn34 * kLn34 / 4, 1e-6, 1},
    {"slash", 8, {}, {0.5f, kE2, 0.25f}, -8, -8, 1e-5, 3},
    {"CN below alpha is scaled", 9, alpha_k(0.5f, 10), {0.25f, 0.5f, kE2}, -20, -20, 1e-5, 3},
    {"CN at alpha is not scaled", 9, alpha_k(0.5f, 10), {0.5f, 0.5f, kE2}, -2, -2, 2e-6, 3},
    {"CN above alpha", 9, alpha_k(0.5f, 10), {0.75f, 0.5f, kE2}, -2, -2, 2e-6, 3},
    {"CN alpha 0 never scales", 9, alpha_k(0, 10), {0, 0.5f, kE2}, -2, -2, 2e-6, 3},
    {"CN alpha 1 always scales", 9, alpha_k(1, 10), {0.99999994f, 0.5f, kE2}, -20, -20, 1e-5, 3},
    {"gamma with alpha 2.7 sums 2 terms", 12, lambda_alpha(2, 2.7f), {0.25f, 0.5f},
     (kLn4 + kLn2) / 2, -(kLn34 + std::log(0.5)) / 2, 1e-6, 2},
    {"gamma with alpha 0.5 is 0", 12, lambda_alpha(2, 0.5f), {0.25f}, 0, 0, 0, 0},
    {"chi-squared: Ua for the cosine, Ub for the logarithm", 13, trials(2, 0),
     {0.5f, kE1, 0.5f, kE1}, 4, 4, 1e-5, 4},
    {"chi-squared with n 1.9 has one term", 13, trials(1.9f, 0), {0.5f, kE1}, 2, 2, 1e-5, 2},
    {"Bernoulli: a uniform equal to p succeeds", 14, trials(0, 0.25), {0.25f}, 1, 1, 0, 1},
    {"Bernoulli above p", 14, trials(0, 0.25), {0.25000003f}, 0, 0, 0, 1},
    {"geometric counts up to the first success", 15, trials(0, 0.25), {0.9f, 0.8f, 0.25f}, 3, 3, 0,
     3},
    {"geometric with p 1", 15, trials(0, 1), {0.99f}, 1, 1, 0, 1},
    // The state comes back at draw 7 (kept after draws 2 and 4), no draw at or below p.
    {"geometric whose draws come back without success is Inf", 15, trials(0, 0.2),
     {0.5f, 0.3f, 0.7f}, kInf, kInf, 0, 7},
    {"binomial over floor(n) trials", 16, trials(3.9f, 0.5), {0.5f, 0.6f, 0.1f}, 2, 2, 0, 3},
    {"Poisson counts products above e^-lambda", 17, lambda_alpha(1, 0), {0.9f, 0.9f, 0.3f}, 2, 2, 0,
     3},
    {"Poisson stops at a product equal to e^-lambda", 17, lambda_alpha(0, 0), {1.0f}, 0, 0, 0, 1},
    {"Poisson with negative lambda", 17, lambda_alpha(-2, 0), {0.9f}, 0, 0, 0, 1},
    // 0.5^k > e^-150 up to k = 216; a single product would stop at k = 149.
    {"Poisson beyond 126 ln 2 holds the product in extended", 17, lambda_alpha(150, 0), {0.5f}, 216,
     216, 0, 217},
    // k ln 2 < 20000 up to k = 28853, e^-20000 being below the extended range.
    {"Poisson beyond the extended range sums -ln U", 17, lambda_alpha(20000, 0), {0.5f}, 28853,
     28853, 0, 28854},
    {"Poisson count ends where the single count stops growing", 17, lambda_alpha(1e30f, 0), {0.5f},
     16777216, 16777216, 0, 16777217},
    // 0.9181997^k > e^-103 up to k = 1206; a single product would fall into the
    // subnormals and stall there at 6 * 2^-149, above e^-103.
    {"Poisson at 103 holds the product in extended", 17, lambda_alpha(103, 0), {0.9181997f}, 1206,
     1206, 0, 1207},
};
// clang-format on

TEST(DistributionValues, FromGivenUniforms) {
  for (const Edition* edition : kEditions) {
    for (const ValueCase& c : kValueCases) {
      Simulation simulation(*edition);
      simulation.parameters() = c.parameters;
      auto& uniforms = simulation.script(widened(c.uniforms));
      const float value = simulation.generate(c.code, 1)[0];
      const double expected = is_rovak(*edition) ? c.rovak : c.rovin;
      if (std::isinf(expected))
        EXPECT_EQ(value, expected) << edition->name << ": " << c.what;
      else
        EXPECT_NEAR(value, expected, c.tolerance) << edition->name << ": " << c.what;
      EXPECT_EQ(uniforms.drawn(), c.draws) << edition->name << ": " << c.what;
    }
  }
}

// ------------------------------------------------- uniforms consumed per value

TEST(DistributionValues, UniformsConsumedPerValue) {
  struct Case {
    float code;
    DistributionParameters parameters;
    double per_value;  // 0: counted from the values (codes 15 and 17)
  };
  const Case cases[] = {
      {1, {}, 1},
      {2, {}, 1},
      {3, gaussian(0, 1), 2},
      {4, lambda_alpha(1, 0), 1},
      {5, lambda_alpha(1, 0), 2},
      {6, {}, 1},
      {7, lambda_alpha(1, 2), 1},
      {8, {}, 3},
      {9, alpha_k(0.3f, 3), 3},
      {10, alpha_k(0, 3), 2},
      {11, gaussian(1, 2), 2},
      {12, lambda_alpha(1, 3.99f), 3},
      {13, trials(4.5f, 0), 8},
      {14, trials(0, 0.5), 1},
      {15, trials(0, 0.3), 0},
      {16, trials(6, 0.5), 6},
      {17, lambda_alpha(2, 0), 0},
      {17, lambda_alpha(150, 0), 0},    // product in extended
      {17, lambda_alpha(20000, 0), 0},  // sum of -ln U
  };
  constexpr int kValues = 200;
  for (const Edition* edition : kEditions) {
    for (const Case& c : cases) {
      Simulation simulation(*edition);
      simulation.parameters() = c.parameters;
      auto& recorder = simulation.record();
      const std::vector<float> values = simulation.generate(c.code, kValues);
      double expected = c.per_value * kValues;
      if (c.code == 15)
        for (float v : values) expected += v;
      if (c.code == 17)
        for (float v : values) expected += v + 1;
      EXPECT_EQ(static_cast<double>(recorder.drawn.size()), expected)
          << edition->name << " code " << c.code;
    }
  }
}

// The generators' own loop (compiled against the concrete generator) gives
// the numbers of the generic loop, and leaves the generator in the same state.
TEST(DistributionValues, GeneratorLoopMatchesTheGenericLoop) {
  DistributionParameters d;
  d.alpha = 0.3f;
  d.k = 3;
  d.lambda = 1.5f;
  d.mu = 1;
  d.sigma = 2;
  d.n = 3;
  d.p = 0.4;
  for (const Edition* edition : kEditions) {
    for (int code = 1; code <= 17; ++code) {
      DistributionParameters parameters = d;
      if (code == 7 || code == 12) parameters.alpha = 2.5f;
      Simulation own(*edition);
      Simulation generic(*edition);
      own.parameters() = parameters;
      generic.parameters() = parameters;
      generic.record();
      const auto own_values = own.generate(static_cast<float>(code), 300);
      const auto generic_values = generic.generate(static_cast<float>(code), 300);
      for (std::size_t i = 0; i < own_values.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(own_values[i]),
                  std::bit_cast<std::uint32_t>(generic_values[i]))
            << edition->name << " code " << code << " position " << i + 1;
      EXPECT_EQ(own.state.uniform->next_uniform(), generic.state.uniform->next_uniform())
          << edition->name << " code " << code;
    }
  }
}

// ------------------------------------------------- counts as they were

// FNV-1a over the bytes of the stored floats.
std::uint64_t fingerprint(const std::vector<float>& values) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (float v : values)
    for (int byte = 0; byte < 4; ++byte)
      hash = (hash ^ ((std::bit_cast<std::uint32_t>(v) >> (8 * byte)) & 0xFF)) * 0x100000001b3;
  return hash;
}

// Samples recorded before Poisson beyond the single range and the watch on
// counts that cannot end came in: lambda at or below 126 ln 2 (87.34, the
// last single value below it among them) and a p that succeeds keep every
// value and the stream after them. At 103 the product is held in extended
// now, recorded so.
TEST(DistributionValues, CountsThatEndAreAsRecorded) {
  struct Case {
    const Edition* edition;
    float code;
    DistributionParameters parameters;
    int count;
    double sum;
    std::uint64_t fingerprint;
    double next_uniform;
  };
  const Case cases[] = {
      {&kRovakEdition, 17, lambda_alpha(3, 0), 10000, 29910, 0x0ebb52f1557d81c5,
       0x1.04691e03a5e74p-2},
      {&kRovakEdition, 17, lambda_alpha(20, 0), 10000, 199857, 0x648154b7a041182d,
       0x1.0454b4f99172ep-1},
      {&kRovakEdition, 17, lambda_alpha(87.3f, 0), 10000, 872843, 0xf7d61f2c265bb233,
       0x1.10fc0048cff4p-4},
      {&kRovakEdition, 17, lambda_alpha(0x1.5d589ep+6f, 0), 10000, 873090, 0x9c96e27b6adcf685,
       0x1.d41fc6888dda6p-1},
      {&kRovakEdition, 17, lambda_alpha(103, 0), 10000, 1029611, 0x8d35cfd1b421d07b,
       0x1.e1af72c749da4p-1},
      {&kRovakEdition, 15, trials(0, 1e-3), 2000, 2085203, 0x331ce3558cb1fbf5,
       0x1.85d5e33a8f28cp-2},
      {&kRovinEdition, 17, lambda_alpha(3, 0), 10000, 29930, 0x88d4cf590ced79c5, 0x1.df11b4p-2},
      {&kRovinEdition, 17, lambda_alpha(20, 0), 10000, 200282, 0x49462ffd9e979963, 0x1.a7b1dp-4},
      {&kRovinEdition, 17, lambda_alpha(87.3f, 0), 10000, 872964, 0x830a7ccb5f289d60,
       0x1.625f1cp-2},
      {&kRovinEdition, 17, lambda_alpha(0x1.5d589ep+6f, 0), 10000, 873242, 0x83373773080aa344,
       0x1.4786e8p-3},
      {&kRovinEdition, 17, lambda_alpha(103, 0), 10000, 1029951, 0xd6ce43a17be21f7f, 0x1.f00f4p-2},
      {&kRovinEdition, 15, trials(0, 1e-3), 2000, 1926218, 0x3d66928059062f1d, 0x1.8281f4p-2},
  };
  for (const Case& c : cases) {
    Simulation simulation(*c.edition);
    simulation.parameters() = c.parameters;
    const std::vector<float> values = simulation.generate(c.code, static_cast<float>(c.count));
    double sum = 0;
    for (float v : values) sum += v;
    const std::string what =
        std::string(c.edition->name) + " code " + std::to_string(static_cast<int>(c.code));
    EXPECT_EQ(sum, c.sum) << what;
    EXPECT_EQ(fingerprint(values), c.fingerprint) << what;
    EXPECT_EQ(simulation.state.uniform->next_uniform(), c.next_uniform) << what;
  }
}

// ------------------------------------------------- the bracketed stores

using Extended = long double;

// Reads recorded uniforms in order.
struct Uniforms {
  const std::vector<double>& values;
  std::size_t next = 0;
  Extended operator()() { return values.at(next++); }
};

Extended stored(Extended value, bool store) {
  return store ? static_cast<Extended>(static_cast<float>(value)) : value;
}

// The formulas of codes 3/11, 8, 9, 10 and 13 written out, each uniform
// drawn in its own statement; `brackets` makes the ROVAK intermediate stores.
struct Reference {
  bool rovak;
  bool brackets;
  DistributionParameters d;
  Extended pi = static_cast<double>(4.0L * std::atan(1.0L));

  Extended cosine(Extended a) const {
    return rovak ? std::cos(2 * pi * a) : std::cos(std::atan(1.0L) * a * 8);
  }
  Extended radius(Extended b) const {
    return rovak ? std::sqrt(-2 * std::log(b)) : std::sqrt(std::log(1 / (b * b)));
  }
  Extended normal(Uniforms& u) const {
    const Extended c = stored(cosine(u()), brackets);
    return c * radius(u());
  }
  Extended scaled_normal(Uniforms& u) const {
    if (!rovak) return normal(u) * d.k;
    const Extended c = stored(d.k * cosine(u()), brackets);
    return c * radius(u());
  }
  float value(int code, Uniforms& u, std::int64_t position) const {
    switch (code) {
      case 11:
        return static_cast<float>(normal(u) * d.sigma + d.mu);
      case 8: {
        const Extended numerator = stored(normal(u), brackets);
        return static_cast<float>(numerator / u());
      }
      case 9: {
        const bool wide = u() < d.alpha;
        return static_cast<float>(wide ? scaled_normal(u) : normal(u));
      }
      case 10:
        return static_cast<float>(position % 10 == 1 ? scaled_normal(u) : normal(u));
      case 13: {
        float sum = 0;
        for (int j = 1; j <= static_cast<int>(d.n); ++j) {
          const Extended c = cosine(u());
          const Extended b = u();
          Extended term;
          if (brackets) {
            float t = static_cast<float>(c * c);
            t = static_cast<float>(rovak ? t * std::log(b) * -2 : t * std::log(1 / (b * b)));
            term = t;
          } else {
            term = rovak ? c * c * std::log(b) * -2 : c * c * std::log(1 / (b * b));
          }
          sum = static_cast<float>(sum + term);
        }
        return sum;
      }
    }
    return 0;
  }
  std::vector<float> sample(int code, const std::vector<double>& drawn, int count) const {
    Uniforms u{drawn};
    std::vector<float> values;
    for (int i = 1; i <= count; ++i) values.push_back(value(code, u, i));
    EXPECT_EQ(u.next, drawn.size());
    return values;
  }
};

TEST(DistributionValues, IntermediateStoresAreExactlyTheEditions) {
  DistributionParameters d;
  d.alpha = 0.3f;
  d.k = 3.3f;
  d.mu = 0.7f;
  d.sigma = 2.9f;
  d.n = 3;
  constexpr int kCount = 2000;
  for (const Edition* edition : kEditions) {
    for (int code : {11, 8, 9, 10, 13}) {
      Simulation simulation(*edition);
      simulation.parameters() = d;
      auto& recorder = simulation.record();
      const std::vector<float> values = simulation.generate(static_cast<float>(code), kCount);
      const bool rovak = is_rovak(*edition);
      const auto expected = Reference{rovak, rovak, d}.sample(code, recorder.drawn, kCount);
      const auto other = Reference{rovak, !rovak, d}.sample(code, recorder.drawn, kCount);
      int differs_from_other = 0;
      for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(values[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << edition->name << " code " << code << " position " << i + 1;
        if (values[i] != other[i]) ++differs_from_other;
      }
      // The stores matter: the other rounding gives other numbers.
      EXPECT_GT(differs_from_other, 10) << edition->name << " code " << code;
    }
  }
}

// ------------------------------------------------- dispatch on code and N

TEST(GenerateSample, NotWholeCodeRunsTheNearestGeneratorWithEarlierParameters) {
  // From a uniform of 0.75: Cauchy gives tan(pi/4), the exponential with the
  // lambda of an earlier dialogue -ln(0.75) / 2.
  const double cauchy = 1, exponential = -kLn34 / 2;
  const struct {
    float code;
    double expected;
  } cases[] = {{1.5f, cauchy}, {2.5f, cauchy}, {3.5f, exponential}, {4.2f, exponential}};
  for (const auto& c : cases) {
    Simulation simulation(kRovakEdition);
    simulation.parameters().lambda = 2;
    simulation.script({0.75});
    EXPECT_NEAR(simulation.generate(c.code, 1)[0], c.expected, 1e-6) << c.code;
  }
}

TEST(GenerateSample, CodeWithoutDistributionLeavesTheSample) {
  for (float code : {0.0f, 0.4f, 17.5f, 18.0f, 255.0f, 256.0f, -1.0f, -300.0f, kNaN, kInf}) {
    Simulation simulation(kRovinEdition);
    for (int i = 1; i <= 5; ++i) simulation.state.change_sample().at(i) = 7;
    auto& uniforms = simulation.script({0.5});
    EXPECT_EQ(simulation.generate(code, 5), std::vector<float>(5, 7.0f)) << code;
    EXPECT_EQ(uniforms.drawn(), 0u) << code;
  }
}

TEST(GenerateSample, DrawsFloorOfNValuesAndNoneBelowOne) {
  for (float n : {0.0f, -3.0f, 0.99f, kNaN}) {
    Simulation simulation(kRovakEdition);
    simulation.state.change_sample().at(1) = 7;
    auto& uniforms = simulation.script({0.5});
    simulation.generate(1, n);
    EXPECT_EQ(simulation.state.sample().get(1), 7.0f) << n;
    EXPECT_EQ(uniforms.drawn(), 0u) << n;
  }
  Simulation simulation(kRovakEdition);
  simulation.state.change_sample().at(3) = 7;
  auto& uniforms = simulation.script({0.5});
  simulation.generate(1, 2.5f);
  EXPECT_EQ(simulation.positions(1, 3), (std::vector<float>{0.5f, 0.5f, 7.0f}));
  EXPECT_EQ(uniforms.drawn(), 2u);
}

TEST(GenerateSample, SampleLargerThan1000Grows) {
  Simulation simulation(kRovinEdition);
  const auto values = simulation.generate(1, 2500);
  EXPECT_GE(simulation.state.sample().positions(), 2501u);
  EXPECT_NE(values[2499], 0.0f);
}

TEST(GenerateSample, SampleNoBufferCanHoldIsOutOfMemory) {
  Simulation simulation(kRovakEdition);
  EXPECT_THROW(simulation.generate(1, 1e30f), std::bad_alloc);
}

TEST(GenerateSample, OneWiderScalesPositions1And11And21) {
  for (const Edition* edition : kEditions) {
    Simulation simulation(*edition);
    simulation.parameters().k = 10;
    auto& uniforms = simulation.script({0.5, kE2});
    const auto values = simulation.generate(10, 25);
    for (int i = 1; i <= 25; ++i)
      EXPECT_NEAR(values[i - 1], i % 10 == 1 ? -20 : -2, 1e-5) << edition->name << " " << i;
    EXPECT_EQ(uniforms.drawn(), 50u);
  }
}

TEST(GenerateSample, ContaminatedNormalScalingFollowsAlpha) {
  // With a real stream: alpha 0 never scales, alpha 1 always; the scaled
  // values are exactly k times the unscaled ones of the same uniforms (up to
  // the edition's rounding), so compare magnitudes of the two runs.
  for (const Edition* edition : kEditions) {
    Simulation never(*edition), always(*edition);
    never.parameters() = alpha_k(0, 1000);
    always.parameters() = alpha_k(1, 1000);
    const auto plain = never.generate(9, 500);
    const auto wide = always.generate(9, 500);
    for (int i = 0; i < 500; ++i)
      EXPECT_NEAR(wide[i], 1000 * plain[i], 1e-3 * std::fabs(wide[i]) + 1e-3)
          << edition->name << " " << i + 1;
  }
}

TEST(GenerateSample, CountsAtTheEndsOfP) {
  struct Case {
    float code;
    DistributionParameters parameters;
    float value;
    double draws_per_value;
  };
  const Case cases[] = {
      {14, trials(0, 1), 1, 1},       {14, trials(0, 1.5), 1, 1},   {14, trials(0, -0.1), 0, 1},
      {16, trials(7.8f, 1), 7, 7},    {16, trials(7.8f, -1), 0, 7}, {15, trials(0, 1), 1, 1},
      {15, trials(0, 2), 1, 1},       {15, trials(0, 0), kInf, 0},  {15, trials(0, -1), kInf, 0},
      {15, trials(0, kNaN), kInf, 0},
  };
  for (const Edition* edition : kEditions) {
    for (const Case& c : cases) {
      Simulation simulation(*edition);
      simulation.parameters() = c.parameters;
      auto& recorder = simulation.record();
      for (float v : simulation.generate(c.code, 100))
        ASSERT_EQ(v, c.value) << edition->name << " code " << c.code << " p " << c.parameters.p;
      EXPECT_EQ(static_cast<double>(recorder.drawn.size()), 100 * c.draws_per_value);
    }
  }
}

TEST(GenerateSample, PoissonWithLambdaAtMostZeroGivesZeros) {
  for (const Edition* edition : kEditions) {
    for (float lambda : {0.0f, -1.0f, -1000.0f, -1e30f}) {
      Simulation simulation(*edition);
      simulation.parameters().lambda = lambda;
      auto& recorder = simulation.record();
      EXPECT_EQ(simulation.generate(17, 50), std::vector<float>(50, 0.0f)) << lambda;
      EXPECT_EQ(recorder.drawn.size(), 50u);
    }
  }
}

TEST(GenerateSample, RovinComparesPInSinglePrecision) {
  // 0.1f is above the double 0.1: as a single p it takes in a uniform of 0.1f.
  for (const Edition* edition : kEditions) {
    Simulation simulation(*edition);
    simulation.parameters().p = 0.1;
    simulation.script({static_cast<double>(0.1f)});
    EXPECT_EQ(simulation.generate(14, 1)[0], is_rovak(*edition) ? 0.0f : 1.0f) << edition->name;
  }
}

TEST(GenerateSample, RovakUniformRoundsToOneWhenStored) {
  const struct {
    double u;
    float stored;
  } cases[] = {{1 - 0x1p-25, 1.0f},
               {std::nextafter(1 - 0x1p-25, 0.0), 1 - 0x1p-24f},
               {1 - 0x1p-24, 1 - 0x1p-24f}};
  for (const auto& c : cases) {
    Simulation simulation(kRovakEdition);
    simulation.script({c.u});
    EXPECT_EQ(simulation.generate(1, 1)[0], c.stored) << c.u;
  }
}

TEST(GenerateSample, RovinLargestUniformIsBelowOne) {
  Simulation simulation(kRovinEdition);
  auto& generator = static_cast<TwentyFourBitGenerator&>(*simulation.state.uniform);
  // The state before 0xFFFFFF: s = a^-1 (0xFFFFFF - c) mod 2^24.
  std::uint32_t inverse = TwentyFourBitGenerator::kMultiplier;
  for (int k = 0; k < 5; ++k) inverse *= 2 - TwentyFourBitGenerator::kMultiplier * inverse;
  generator.set_state(inverse * (0xFFFFFFu - TwentyFourBitGenerator::kIncrement));
  EXPECT_EQ(simulation.generate(1, 1)[0], 1 - 0x1p-24f);
  EXPECT_EQ(generator.state(), 0xFFFFFFu);
}

TEST(GenerateSample, BinomialCounterPast2To24Ends) {
  // A single-precision counter would stop at 2^24; the trials are counted
  // exactly, while the stored count itself stops growing at 2^24.
  Simulation simulation(kRovinEdition);
  simulation.parameters() = trials(16777220.0f, 1);
  auto& uniforms = simulation.script({0.5});
  EXPECT_EQ(simulation.generate(16, 1)[0], 16777216.0f);
  EXPECT_EQ(uniforms.drawn(), 16777220u);
}

TEST(GenerateSample, ImpossibleParametersGiveInfinitiesOrNaN) {
  struct Case {
    const Edition* edition;
    float code;
    DistributionParameters parameters;
    std::vector<double> uniforms;
    float value;  // NaN: any NaN
  };
  const Case cases[] = {
      {&kRovakEdition, 4, lambda_alpha(0, 0), {0.25}, kInf},
      {&kRovinEdition, 12, lambda_alpha(0, 1), {0.25}, kInf},
      {&kRovakEdition, 7, lambda_alpha(-1, 0.3f), {0.25}, kNaN},  // negative base, power 1/0.3
      {&kRovinEdition, 6, {}, {0}, -kInf},
      {&kRovinEdition, 3, gaussian(0, 1), {0.5, 0}, -kInf},
      {&kRovinEdition, 8, {}, {0.5, 0.25, 0}, -kInf},
      {&kRovinEdition, 17, lambda_alpha(-1e30f, 0), {0.5}, 0},
  };
  for (const Case& c : cases) {
    Simulation simulation(*c.edition);
    simulation.parameters() = c.parameters;
    simulation.script(c.uniforms);
    const float value = simulation.generate(c.code, 1)[0];
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(value)) << c.code << " gives " << value;
    else
      EXPECT_EQ(value, c.value) << c.code;
  }
}

// ------------------------------------------------- counts that cannot end

TEST(EndlessCounts, OnRovaksFixedPointAValueThatCannotEndIsInf) {
  struct Case {
    const char* what;
    float code;
    DistributionParameters parameters;
    int count;
    float last;  // NaN: any finite count
  };
  const Case cases[] = {
      {"geometric below the fixed point", 15, trials(0, 0.5), 60000, kInf},
      {"geometric just below it", 15, trials(0, std::nextafter(kRovakFixedPoint, 0.0)), 150000,
       kInf},
      {"geometric at it succeeds at every draw", 15, trials(0, kRovakFixedPoint), 150000, 1},
      {"Poisson with the product in single", 17, lambda_alpha(87.3f, 0), 1000, kNaN},
      // 0.9181997^k > e^-103 up to k = 1206, and > e^-150 up to k = 1757.
      {"Poisson at 103 with the product in extended", 17, lambda_alpha(103, 0), 1000, 1206},
      {"Poisson with the product in extended", 17, lambda_alpha(150, 0), 1000, 1757},
  };
  for (const Case& c : cases) {
    Simulation simulation(kRovakEdition);
    simulation.seed_rovak_at(kFreezingSecond);
    simulation.parameters() = c.parameters;
    const std::vector<float> values = simulation.generate(c.code, static_cast<float>(c.count));
    // Finite until the stream has frozen, then Inf throughout or finite throughout.
    const auto first_inf = std::find(values.begin(), values.end(), kInf);
    EXPECT_GT(first_inf - values.begin(), 100) << c.what;
    EXPECT_TRUE(std::all_of(first_inf, values.end(), [](float v) { return v == kInf; })) << c.what;
    if (std::isnan(c.last))
      EXPECT_TRUE(std::isfinite(values.back())) << c.what;
    else
      EXPECT_EQ(values.back(), c.last) << c.what;
    EXPECT_EQ(simulation.state.uniform->next_uniform(), kRovakFixedPoint) << c.what;
    EXPECT_EQ(simulation.state.uniform->repeat_notice().empty(), false) << c.what;
  }
}

TEST(EndlessCounts, ASingleProductThatStallsIsInf) {
  // The plan keeps the product in single precision only while e^-lambda is
  // a normal single value, where it cannot stall. Below that range a product
  // times 0.9181997 rounds back to 6 * 2^-149 from about draw 1150 on; the
  // state kept after draw 2048 comes back at the next.
  Simulation simulation(kRovakEdition);
  auto& uniforms = simulation.script({0.9181997});
  EXPECT_EQ(sim::poisson_single_product(*simulation.state.uniform, std::exp(-103.0L)), kInf);
  EXPECT_EQ(uniforms.drawn(), 2049u);
}

TEST(Poisson, ThePlanFollowsTheRangeOfEToTheMinusLambda) {
  const struct {
    float lambda;
    sim::PoissonProduct product;
  } cases[] = {
      {87.3f, sim::PoissonProduct::single},
      {0x1.5d589ep+6f, sim::PoissonProduct::single},   // the last single at or below 126 ln 2
      {0x1.5d58ap+6f, sim::PoissonProduct::extended},  // the first above it
      {103, sim::PoissonProduct::extended},
      {0x1.62d918p+13f, sim::PoissonProduct::extended},  // at or below 16382 ln 2
      {0x1.62d91ap+13f, sim::PoissonProduct::log_sum},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::plan_poisson(c.lambda).product, c.product) << c.lambda;
}

TEST(EndlessCounts, RovakGeometricBelowItsCycleIsInfAfterOneTurn) {
  // From 13:07:43 the stream enters the cycle of 22,356,978 draws whose
  // smallest uniform is about 1.29e-8. The first value draws until the cycle
  // test fires (draw 55,911,410, kept at draw 2^25); the stream stands there.
  Simulation simulation(kRovakEdition);
  simulation.parameters() = trials(0, 1e-9);
  EXPECT_EQ(simulation.generate(15, 3), std::vector<float>(3, kInf));
  auto& generator = static_cast<ClockSeededGenerator&>(*simulation.state.uniform);
  constexpr double kWhereTheTestFired = 0x1.aa7d8937cf068p-1;
  constexpr double kSmallestOnTheCycle = 0x1.bc5085p-27;
  EXPECT_EQ(generator.state(), kWhereTheTestFired);
  const KnownCycle& cycle = generator.known_cycle();
  EXPECT_TRUE(cycle.known);
  EXPECT_EQ(cycle.state_on_cycle, ClockSeededGenerator::key_of(kWhereTheTestFired));
  EXPECT_EQ(cycle.smallest, kSmallestOnTheCycle);
  EXPECT_FALSE(generator.repeat_notice().empty());
  // A later sampling with a p still below the cycle draws nothing.
  simulation.parameters().p = 1.2e-8;
  EXPECT_EQ(simulation.generate(15, 1000), std::vector<float>(1000, kInf));
  EXPECT_EQ(generator.state(), kWhereTheTestFired);
}

TEST(EndlessCounts, AKnownCycleEndsALaterValueWithoutDrawing) {
  // The scripted stream 0.5, 0.3, 0.7 is a cycle of three states.
  Simulation simulation(kRovinEdition);
  auto& uniforms = simulation.script({0.5, 0.3, 0.7});
  const struct {
    double p;
    float value;
    std::size_t drawn;  // in all, after the sampling
  } steps[] = {
      {0.2, kInf, 7},   // first value: the state comes back at draw 7; the other two at once
      {0.29, kInf, 7},  // below the cycle's smallest, on the state where it was found
      {0.3, 1, 8},      // the smallest itself succeeds: the next draw is 0.3
      {0.2, kInf, 15},  // on the cycle, but not where it was found: the test runs again
  };
  for (const auto& step : steps) {
    simulation.parameters().p = step.p;
    const std::size_t count = step.p == 0.3 ? 1 : 3;
    EXPECT_EQ(simulation.generate(15, static_cast<float>(count)),
              std::vector<float>(count, step.value))
        << step.p;
    EXPECT_EQ(uniforms.drawn(), step.drawn) << step.p;
  }
}

TEST(EndlessCounts, RovinGeometricEndsAtStateZero) {
  // Every ROVIN cycle holds the uniform 0, so any p > 0 succeeds within a
  // period: the value after a success at 0 is exactly one period.
  Simulation simulation(kRovinEdition);
  simulation.parameters() = trials(0, 1e-9);
  const std::vector<float> values = simulation.generate(15, 2);
  EXPECT_LE(values[0], 16777216.0f);
  EXPECT_EQ(values[1], 16777216.0f);
}

// ------------------------------------------------- moments against theory

struct Moments {
  double mean = 0, variance = 0, mean_error = 0, variance_error = 0;
};

// Sample mean and variance, with their standard errors estimated from the
// sample (the variance's from the fourth central moment).
Moments moments_of(const std::vector<float>& values) {
  const double n = static_cast<double>(values.size());
  double sum = 0;
  for (float v : values) sum += v;
  Moments m;
  m.mean = sum / n;
  double m2 = 0, m4 = 0;
  for (float v : values) {
    const double d = v - m.mean;
    m2 += d * d;
    m4 += d * d * d * d;
  }
  m2 /= n;
  m4 /= n;
  m.variance = m2 * n / (n - 1);
  m.mean_error = std::sqrt(m2 / n);
  m.variance_error = std::sqrt((m4 - m2 * m2) / n);
  return m;
}

double fraction_within_one(const std::vector<float>& values) {
  double inside = 0;
  for (float v : values) inside += std::fabs(v) < 1 ? 1 : 0;
  return inside / static_cast<double>(values.size());
}

// The moments of every distribution drawn from `edition`'s stream.
void expect_theoretical_moments(const Edition& edition) {
  const double weibull_mean = std::pow(2.0, -1 / 1.5) * std::tgamma(1 + 1 / 1.5);
  const double weibull_variance =
      std::pow(2.0, -2 / 1.5) * (std::tgamma(1 + 2 / 1.5) - std::pow(std::tgamma(1 + 1 / 1.5), 2));
  const double pi = 4 * std::atan(1.0);
  constexpr int kCount = 100000;
  struct Case {
    float code;
    DistributionParameters parameters;
    double mean;
    double variance;
    int count = kCount;
  };
  const Case cases[] = {
      {1, {}, 0.5, 1.0 / 12},
      {3, gaussian(0, 1), 0, 1},
      {4, lambda_alpha(2, 0), 0.5, 0.25},
      {5, lambda_alpha(2, 0), 0, 0.5},
      {6, {}, 0, pi * pi / 3},
      {7, lambda_alpha(2, 1.5f), weibull_mean, weibull_variance},
      {9, alpha_k(0.1f, 3), 0, 0.9 + 0.1 * 9},
      {10, alpha_k(0, 3), 0, (9 + 9 * 1) / 10.0},
      {11, gaussian(5, 2), 5, 4},
      {12, lambda_alpha(2, 3.5f), 1.5, 0.75},
      {13, trials(4, 0), 4, 8},
      {14, trials(0, 0.3), 0.3, 0.21},
      {15, trials(0, 0.3), 1 / 0.3, 0.7 / 0.09},
      {16, trials(10, 0.3), 3, 2.1},
      {17, lambda_alpha(3, 0), 3, 3},
      // Beyond 149 ln 2 (e^-lambda below the smallest single), and beyond the
      // extended range; a single product gave about Poisson(104) for all of them.
      {17, lambda_alpha(104, 0), 104, 104},
      {17, lambda_alpha(150, 0), 150, 150},
      {17, lambda_alpha(1000, 0), 1000, 1000},
      {17, lambda_alpha(20000, 0), 20000, 20000, 2000},  // 4e7 uniforms
  };
  constexpr double kErrors = 5;  // standard errors allowed
  const std::string name = stream_name(edition);
  for (const Case& c : cases) {
    Simulation simulation(edition);
    simulation.parameters() = c.parameters;
    const Moments m = moments_of(simulation.generate(c.code, static_cast<float>(c.count)));
    EXPECT_NEAR(m.mean, c.mean, kErrors * m.mean_error) << name << " code " << c.code;
    EXPECT_NEAR(m.variance, c.variance, kErrors * m.variance_error) << name << " code " << c.code;
  }
  // Cauchy and slash have no moments: P(|X| < 1) instead, against a
  // binomial standard error.
  const struct {
    float code;
    double probability;
  } heavy[] = {{2, 0.5}, {8, 0.3687463803725075}};
  for (const auto& h : heavy) {
    Simulation simulation(edition);
    const double fraction = fraction_within_one(simulation.generate(h.code, kCount));
    EXPECT_NEAR(fraction, h.probability,
                kErrors * std::sqrt(h.probability * (1 - h.probability) / kCount))
        << name << " code " << h.code;
  }
}

// The editions' own generators, and the long stream (a test each, so they
// run side by side).
TEST(DistributionMoments, MatchTheory) {
  expect_theoretical_moments(kRovakEdition);
  expect_theoretical_moments(kRovinEdition);
}

TEST(DistributionMoments, MatchTheoryOnTheLongStream) {
  expect_theoretical_moments(testing::kRovakLongStreamEdition);
  expect_theoretical_moments(testing::kRovinLongStreamEdition);
}

// Uniforms as fine as a double holds, from a 64-bit Mersenne twister: the
// law of the formulas alone, beyond the reach of either edition's stream.
class IdealUniforms final : public GenericUniformSource {
 public:
  double next_uniform() override { return (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53; }
  void seed_for_pass() override {}

 private:
  std::mt19937_64 engine_{4711};
};

TEST(DistributionMoments, PoissonJustBelowTheOldThresholdHasItsMean) {
  // With the product in single precision every lambda in (102.59, 103.28]
  // gave one law, of mean 102.91: 6 standard errors off here.
  for (const Edition* edition : kEditions) {
    Simulation simulation(*edition);
    simulation.state.uniform = std::make_unique<IdealUniforms>();
    simulation.parameters() = lambda_alpha(103, 0);
    const Moments m = moments_of(simulation.generate(17, 500000));
    EXPECT_NEAR(m.mean, 103, 4 * m.mean_error) << edition->name;
    EXPECT_NEAR(m.variance, 103, 4 * m.variance_error) << edition->name;
  }
}

TEST(DistributionMoments, OneWiderHasVarianceKSquaredAtTheWidePositions) {
  for (const Edition* edition : kStreams) {
    Simulation simulation(*edition);
    simulation.parameters().k = 3;
    const auto values = simulation.generate(10, 100000);
    std::vector<float> wide, narrow;
    for (std::size_t i = 0; i < values.size(); ++i)
      ((i + 1) % 10 == 1 ? wide : narrow).push_back(values[i]);
    const Moments w = moments_of(wide), n = moments_of(narrow);
    EXPECT_NEAR(w.variance, 9, 5 * w.variance_error) << stream_name(*edition);
    EXPECT_NEAR(n.variance, 1, 5 * n.variance_error) << stream_name(*edition);
  }
}

}  // namespace
}  // namespace wb
