#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace wb {

struct SampleRequest;

// A cycle of the stream found by a value that could not end: a state on it
// (where the stream stood when it was found) and its smallest uniform.
struct KnownCycle {
  bool known = false;
  std::uint64_t state_on_cycle = 0;
  double smallest = 0;
};

// The edition's uniform random numbers. Everything that draws goes through
// one UniformSource; each executable links exactly one implementation.
class UniformSource {
 public:
  virtual ~UniformSource() = default;
  // Advances the state and returns the new value (ROVAK: double; ROVIN: a
  // single value, widened exactly).
  virtual double next_uniform() = 0;
  // Run at the start of every pass.
  virtual void seed_for_pass() = 0;
  // The answer to the seed question of an edition that asks one, as its
  // 16-bit word; a source without a seed word has nothing to set.
  virtual void set_seed_word(std::uint16_t /*word*/) {}

  // Fills values[0..] (positions 1, 2, ... of the sample) from the requested
  // distribution, drawing through next_uniform. The generators compile the
  // sample loop against themselves, so a sample costs one virtual call
  // instead of one per uniform; other sources take GenericUniformSource's.
  // The numbers are the same.
  virtual void fill_sample(const SampleRequest& request, std::span<float> values) = 0;

  // The least uniform the source returns: a geometric value with p below
  // it cannot succeed.
  virtual double smallest_uniform() const { return 0; }

  // The state as a key: equal keys, equal states. The loops that could go
  // on for ever watch it for a cycle; a source without one is not watched.
  virtual std::optional<std::uint64_t> state_key() const { return std::nullopt; }
  // The smallest of the next `count` uniforms, the stream left where it
  // stands. This default draws them, which brings a stream whose cycle is
  // `count` long back to where it stood.
  virtual double smallest_of_next(std::uint64_t count) {
    double smallest = 1;
    for (std::uint64_t k = 0; k < count; ++k) smallest = std::min(smallest, next_uniform());
    return smallest;
  }
  // Told before the draws of each sampling j of the pass, in order (a copy
  // on another thread, before each of the samplings it draws).
  virtual void sampling_starts(std::int64_t /*sampling*/) {}
  // The uniforms drawn since the pass began (skipped ones included).
  virtual std::uint64_t pass_draws() const { return 0; }
  // The line for standard error at the end of a pass's sampling loop when
  // the pass's stream repeated; empty otherwise.
  virtual std::string repeat_notice() const { return {}; }

  // A copy standing where this source stands, drawing the same stream on
  // its own (a sampling computed on another thread); null for a source
  // that cannot be copied.
  virtual std::unique_ptr<UniformSource> clone() const { return nullptr; }
  // Moves on over `draws` uniforms exactly as drawing them would, the
  // pass's watch and its count of draws included.
  virtual void skip(std::uint64_t draws) {
    for (std::uint64_t k = 0; k < draws; ++k) next_uniform();
  }
  // Whether skip costs a few steps however many draws it moves over (else
  // it steps through them one by one).
  virtual bool skips_ahead() const { return false; }
  // The next uniforms in order, drawn exactly as next_uniform draws them,
  // for a sampling computed on another thread.
  virtual void draw_uniforms(std::span<double> uniforms) {
    for (double& u : uniforms) u = next_uniform();
  }

  // Whether each sampling draws a stream of its own, fixed by the sampling
  // alone (sampling_starts puts the source at its start): a copy can then
  // draw any sampling, and the pass's source steps over none.
  virtual bool streams_per_sampling() const { return false; }
  // A copy that drew the next samplings of this pass on another thread,
  // handed back in sampling order: this source goes on from where the copy
  // stands, its draws counted and what it found kept, as if it had drawn
  // them itself.
  virtual void continue_from(const UniformSource& /*copy*/) {}

  // A cycle that a geometric value found without a success, so that later
  // values on it need not draw a whole turn again.
  KnownCycle& known_cycle() { return known_cycle_; }
  const KnownCycle& known_cycle() const { return known_cycle_; }

 private:
  KnownCycle known_cycle_;
};

}  // namespace wb
