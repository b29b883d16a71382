/*
 * Runs the sample loop over the handed span; next_uniform throws once it is used up.
 */
#include "simulation/handed_uniforms.h"

#include "simulation/sample_loop.h"

namespace wb {

void HandedUniforms::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

}  // namespace wb
