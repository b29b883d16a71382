#pragma once

#include <span>

#include "records/uniform_source.h"

namespace wb {

// A uniform source whose samples go through the sample loop compiled for
// the interface, one virtual call per uniform: for the sources other than
// the two generators (a test's scripted uniforms, a benchmark's forwarding
// source). The numbers are those of the generators' own loops.
class GenericUniformSource : public UniformSource {
 public:
  void fill_sample(const SampleRequest& request, std::span<float> values) override;
};

}  // namespace wb
