#pragma once

#include <span>
#include <stdexcept>

#include "records/uniform_source.h"

namespace wb {

// Uniforms that the pass's generator drew in order on the main thread and
// handed to the thread computing their samplings: those samplings draw
// exactly what they would have drawn from the generator itself, and the
// generator is stepped once, not once more on a copy.
class HandedUniforms final : public UniformSource {
 public:
  void hand_over(std::span<const double> uniforms) {
    next_ = uniforms.data();
    end_ = next_ + uniforms.size();
  }

  double next_uniform() override {
    // The count handed over is the one the distribution takes; more is a
    // fault of the caller, never a read beyond them.
    if (next_ == end_) [[unlikely]]
      throw std::logic_error("a sample drew more uniforms than were handed over");
    return *next_++;
  }
  void seed_for_pass() override {}
  void fill_sample(const SampleRequest& request, std::span<float> values) override;

 private:
  const double* next_ = nullptr;
  const double* end_ = nullptr;
};

}  // namespace wb
