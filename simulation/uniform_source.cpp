#include "simulation/uniform_source.h"

#include "simulation/sample_loop.h"

namespace wb {

void UniformSource::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

}  // namespace wb
