/*
 * Fallback bodies that draw through the virtual next_uniform, for sources that do not override
 * them.
 */
#include "simulation/uniform_source.h"

#include <algorithm>

#include "simulation/sample_loop.h"

namespace wb {

void UniformSource::fill_sample(const SampleRequest& request, std::span<float> values) {
  sim::fill_sample_from(*this, request, values);
}

double UniformSource::smallest_of_next(std::uint64_t count) {
  // A count of 0 draws nothing and returns 1.
  double smallest = 1;
  for (std::uint64_t k = 0; k < count; ++k) smallest = std::min(smallest, next_uniform());
  return smallest;
}

}  // namespace wb
