/*
 * Passes itself to the sample loop template, each uniform coming from the derived class's
 * next_uniform.
 */
#include "simulation/generic_uniform_source.h"

#include "simulation/sample_loop.h"

namespace wb {

void GenericUniformSource::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

}  // namespace wb
