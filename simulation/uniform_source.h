#pragma once

#include <span>

namespace wb {

class Console;
struct SampleRequest;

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
  // Whether the edition asks a seed when the source answer is exactly 2.
  virtual bool asks_seed() const = 0;
  virtual void ask_seed(Console& console) = 0;

  // Fills values[0..] (positions 1, 2, ... of the sample) from the requested
  // distribution, drawing through next_uniform. The generators override it
  // with the same loop compiled against themselves, so a sample costs one
  // virtual call instead of one per uniform; the numbers are the same.
  virtual void fill_sample(const SampleRequest& request, std::span<float> values);
};

}  // namespace wb
