// What lets a sample be drawn on another thread: every distribution whose
// row says how many uniforms a value takes draws exactly that many, in
// both editions and for the parameters that change the count; the
// generators skip over a count exactly as drawing it would (ROVIN by its
// jump, with its count of draws; ROVAK through its pass watch); a
// generator's copy draws the same stream; and the uniforms ROVAK draws for
// another thread (through its watch) give there the samples it would give.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "records/distribution_parameters.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/generic_uniform_source.h"
#include "simulation/handed_uniforms.h"
#include "simulation/sample_request.h"
#include "simulation/twenty_four_bit_generator.h"

namespace wb {
namespace {

// ROVIN's stream through the interface, counted.
class CountingSource final : public GenericUniformSource {
 public:
  double next_uniform() override {
    ++draws;
    return inner_.next_uniform();
  }
  void seed_for_pass() override {}
  std::uint64_t draws = 0;

 private:
  TwentyFourBitGenerator inner_;
};

struct Parameters {
  float alpha, k, lambda, mu, sigma, n;
  double p;
};

SampleRequest request_for(const DistributionEntry& entry, SimulationFormulas formulas,
                          const Parameters& set) {
  SampleRequest request;
  request.code = entry.code;
  request.formulas = formulas;
  request.pi = static_cast<double>(4.0L * std::atan(1.0L));
  DistributionParameters& d = request.parameters;
  d.alpha = set.alpha;
  d.k = set.k;
  d.lambda = set.lambda;
  d.mu = set.mu;
  d.sigma = set.sigma;
  d.n = set.n;
  d.p = set.p;
  return request;
}
// Ordinary values, then the counts' corners: no term of alpha or n, a
// large count, p of 0 and 1.
const Parameters kParameterSets[] = {
    {3, 3, 2, 1, 2, 5, 0.3},       {0.5f, 10, 0.5f, 0, 1, 0, 0},  {7.9f, 3, 5, -1, 0.5f, 31, 1},
    {0.1f, 3, 120, 0, 1, 1, 0.05}, {20, 3, 20000, 0, 1, 12, 0.9},
};

TEST(UniformCounts, EachRowDrawsWhatItSays) {
  constexpr std::int64_t kValues = 101;
  for (const DistributionEntry& entry : kDistributionEntries) {
    for (SimulationFormulas formulas : {SimulationFormulas::rovak, SimulationFormulas::rovin}) {
      for (const Parameters& set : kParameterSets) {
        const SampleRequest request = request_for(entry, formulas, set);
        CountingSource source;
        std::vector<float> values(kValues);
        source.fill_sample(request, values);
        const std::optional<std::uint64_t> said =
            sim::uniforms_per_sample(entry, sim::sampling_for(request), kValues);
        if (entry.uniforms.per == UniformsPerValue::Per::drawn) {
          EXPECT_FALSE(said) << entry.menu_text;
        } else {
          ASSERT_TRUE(said) << entry.menu_text;
          EXPECT_EQ(source.draws, *said)
              << entry.menu_text << " alpha " << set.alpha << " n " << set.n << " p " << set.p;
        }
      }
    }
  }
}

TEST(UniformCounts, RovinSkipIsDrawing) {
  for (std::uint64_t draws :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{255},
        std::uint64_t{256}, std::uint64_t{1000003}, (std::uint64_t{1} << 24) - 1,
        std::uint64_t{1} << 24, (std::uint64_t{1} << 24) + 77}) {
    TwentyFourBitGenerator skipped, drawn;
    skipped.seed_for_pass();
    drawn.seed_for_pass();
    skipped.next_uniform();
    drawn.next_uniform();
    skipped.skip(draws);
    for (std::uint64_t k = 0; k < draws; ++k) drawn.next_uniform();
    EXPECT_EQ(skipped.state(), drawn.state()) << draws;
    EXPECT_EQ(skipped.repeat_notice(), drawn.repeat_notice()) << draws;
  }
  // A count far beyond a period: the state of count modulo 2^24 draws.
  TwentyFourBitGenerator far, near;
  far.skip((std::uint64_t{1} << 40) + 12345);
  near.skip(12345);
  EXPECT_EQ(far.state(), near.state());
}

TEST(UniformCounts, RovakSkipRunsThePassWatch) {
  // From 09:28:24 the stream reaches a fixed point at draw 84,629: the
  // watch fires during the skip as it would while drawing.
  const TimeOfDay reading{9, 28, 24, 0};
  ClockSeededGenerator skipped([&] { return reading; }), drawn([&] { return reading; });
  skipped.seed_for_pass();
  drawn.seed_for_pass();
  skipped.skip(200'000);
  for (int k = 0; k < 200'000; ++k) drawn.next_uniform();
  EXPECT_EQ(skipped.state(), drawn.state());
  EXPECT_FALSE(drawn.repeat_notice().empty());
  EXPECT_EQ(skipped.repeat_notice(), drawn.repeat_notice());
}

TEST(UniformCounts, ACopyDrawsTheSameStream) {
  TwentyFourBitGenerator rovin;
  rovin.skip(4711);
  ClockSeededGenerator rovak([] { return TimeOfDay{13, 7, 42, 63}; });
  rovak.seed_for_pass();
  rovak.skip(4711);
  for (UniformSource* source :
       {static_cast<UniformSource*>(&rovin), static_cast<UniformSource*>(&rovak)}) {
    const std::unique_ptr<UniformSource> copy = source->clone();
    ASSERT_TRUE(copy);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(copy->next_uniform(), source->next_uniform());
  }
}

TEST(UniformCounts, RovakDrawsForAnotherThreadThroughThePassWatch) {
  const TimeOfDay reading{9, 28, 24, 0};
  ClockSeededGenerator stepped([&] { return reading; }), drawn([&] { return reading; });
  stepped.seed_for_pass();
  drawn.seed_for_pass();
  std::vector<double> uniforms(200'000);
  stepped.draw_uniforms(uniforms);
  for (const double u : uniforms) ASSERT_EQ(u, drawn.next_uniform());
  EXPECT_EQ(stepped.state(), drawn.state());
  EXPECT_FALSE(drawn.repeat_notice().empty());
  EXPECT_EQ(stepped.repeat_notice(), drawn.repeat_notice());
}

TEST(UniformCounts, HandedUniformsGiveTheSamplesTheirGeneratorGives) {
  constexpr std::int64_t kValues = 37;
  for (const DistributionEntry& entry : kDistributionEntries) {
    if (entry.uniforms.per == UniformsPerValue::Per::drawn) continue;
    for (SimulationFormulas formulas : {SimulationFormulas::rovak, SimulationFormulas::rovin}) {
      for (const Parameters& set : kParameterSets) {
        const SampleRequest request = request_for(entry, formulas, set);
        ClockSeededGenerator generator([] { return TimeOfDay{13, 7, 42, 63}; });
        generator.seed_for_pass();
        const std::unique_ptr<UniformSource> stepper = generator.clone();
        std::vector<double> uniforms(
            *sim::uniforms_per_sample(entry, sim::sampling_for(request), kValues));
        stepper->draw_uniforms(uniforms);
        HandedUniforms handed;
        handed.hand_over(uniforms);
        std::vector<float> expected(kValues), got(kValues);
        generator.fill_sample(request, expected);
        handed.fill_sample(request, got);
        for (std::int64_t i = 0; i < kValues; ++i)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(got[static_cast<std::size_t>(i)]),
                    std::bit_cast<std::uint32_t>(expected[static_cast<std::size_t>(i)]))
              << entry.menu_text << " value " << i + 1;
        // Exactly what was handed over is drawn; one more is a fault.
        EXPECT_THROW(handed.next_uniform(), std::logic_error) << entry.menu_text;
      }
    }
  }
}

}  // namespace
}  // namespace wb
