#pragma once

// Editions, a run state and uniform sources for the simulation tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "records/editions.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/generic_uniform_source.h"
#include "simulation/philox_generator.h"
#include "simulation/simulation.h"
#include "simulation/twenty_four_bit_generator.h"
#include "terminal/scripted_terminal.h"

namespace wb::testing {

// From 09:28:24 ROVAK's stream is this fixed point from draw 84,629 on;
// from 13:07:42.63 (the Simulation's clock) it enters the cycle of
// 22,356,978 draws.
inline constexpr TimeOfDay kFreezingSecond{9, 28, 24, 0};
inline constexpr double kRovakFixedPoint = 0x1.d61e44a82395p-1;  // 0.9181997
inline constexpr TimeOfDay kTwentyTwoMillionCycle{13, 7, 42, 63};

inline std::unique_ptr<UniformSource> make_rovak_generator() {
  return std::make_unique<ClockSeededGenerator>([] { return kTwentyTwoMillionCycle; });
}
inline std::unique_ptr<UniformSource> make_rovin_generator() {
  return std::make_unique<TwentyFourBitGenerator>();
}
inline constexpr Edition kRovakEdition = with_uniform_source(kRovak, &make_rovak_generator);
inline constexpr Edition kRovinEdition = with_uniform_source(kRovin, &make_rovin_generator);

// The editions on the long stream (--generator philox --key 0).
inline std::unique_ptr<UniformSource> make_rovak_long_stream() {
  return std::make_unique<PhiloxGenerator>(kRovakLongStream, 0);
}
inline std::unique_ptr<UniformSource> make_rovin_long_stream() {
  return std::make_unique<PhiloxGenerator>(kRovinLongStream, 0);
}
inline constexpr Edition kRovakLongStreamEdition =
    with_uniform_source(kRovak, &make_rovak_long_stream);
inline constexpr Edition kRovinLongStreamEdition =
    with_uniform_source(kRovin, &make_rovin_long_stream);

inline bool is_rovak(const Edition& edition) {
  return edition.formulas == SimulationFormulas::rovak;
}

// Hands out the given values in turn, starting again after the last, and
// counts them: a stream whose cycle is the values. Draws through the
// generic sample loop.
class ScriptedUniforms final : public GenericUniformSource {
 public:
  explicit ScriptedUniforms(std::vector<double> values) : values_(std::move(values)) {}
  double next_uniform() override { return values_[drawn_++ % values_.size()]; }
  std::optional<std::uint64_t> state_key() const override { return drawn_ % values_.size(); }
  double smallest_of_next(std::uint64_t count) override {
    double smallest = 1;
    for (std::uint64_t k = 0; k < count; ++k)
      smallest = std::min(smallest, values_[(drawn_ + k) % values_.size()]);
    return smallest;
  }
  void seed_for_pass() override {}
  std::size_t drawn() const { return drawn_; }

 private:
  std::vector<double> values_;
  std::size_t drawn_ = 0;
};

// Forwards to a generator through the generic sample loop, counting the
// draws and keeping the values drawn.
class RecordingSource final : public GenericUniformSource {
 public:
  explicit RecordingSource(std::unique_ptr<UniformSource> inner) : inner_(std::move(inner)) {}
  double next_uniform() override {
    drawn.push_back(inner_->next_uniform());
    return drawn.back();
  }
  void seed_for_pass() override { inner_->seed_for_pass(); }
  void set_seed_word(std::uint16_t word) override { inner_->set_seed_word(word); }
  double smallest_uniform() const override { return inner_->smallest_uniform(); }
  std::optional<std::uint64_t> state_key() const override { return inner_->state_key(); }
  // Not drawn: the inner stream stays where it stands.
  double smallest_of_next(std::uint64_t count) override { return inner_->smallest_of_next(count); }
  void sampling_starts(std::int64_t sampling) override { inner_->sampling_starts(sampling); }
  std::uint64_t pass_draws() const override { return inner_->pass_draws(); }
  std::string repeat_notice() const override { return inner_->repeat_notice(); }
  std::vector<double> drawn;

 private:
  std::unique_ptr<UniformSource> inner_;
};

// A run state of one edition with its generator seeded for a pass.
class Simulation {
 public:
  explicit Simulation(const Edition& edition) : state(edition, console) {
    state.run.pi = static_cast<double>(4.0L * std::atan(1.0L));
    state.uniform->seed_for_pass();
  }

  // Replaces the generator by scripted values; returns the source to inspect.
  ScriptedUniforms& script(std::vector<double> values) {
    auto source = std::make_unique<ScriptedUniforms>(std::move(values));
    ScriptedUniforms& scripted = *source;
    state.uniform = std::move(source);
    return scripted;
  }
  // ROVAK's generator read at another time of day, seeded for a pass.
  ClockSeededGenerator& seed_rovak_at(TimeOfDay time) {
    auto generator = std::make_unique<ClockSeededGenerator>([time] { return time; });
    ClockSeededGenerator& rovak = *generator;
    state.uniform = std::move(generator);
    rovak.seed_for_pass();
    return rovak;
  }
  // Puts a recorder between the sample loop and the edition's generator.
  RecordingSource& record() {
    auto source = std::make_unique<RecordingSource>(std::move(state.uniform));
    RecordingSource& recorder = *source;
    state.uniform = std::move(source);
    return recorder;
  }

  // The next sampling (1, 2, ...) of `count` values; returns X(1..count).
  std::vector<float> generate(float code, float count) {
    state.distribution.distribution_code = code;
    state.change_sample().set_sample_size(count);
    generate_sample(SamplingContext(state), ++samplings);
    return positions(1, count >= 1 ? static_cast<std::size_t>(count) : 0);
  }
  std::vector<float> positions(std::size_t first, std::size_t count) const {
    std::vector<float> values;
    for (std::size_t i = first; i < first + count; ++i)
      values.push_back(state.sample().get(static_cast<std::int64_t>(i)));
    return values;
  }

  DistributionParameters& parameters() { return state.distribution; }

  ScriptedTerminal terminal;
  Console console{terminal, "TEST"};
  State state;
  std::int64_t samplings = 0;  // made by generate
};

}  // namespace wb::testing
