#pragma once

// The loop of generate_sample over positions 1..count: the edition's
// formula family and the row of the code are found once per sampling. It
// is a template on the uniform source so that each generator compiles it
// against its own (final) next_uniform, with no virtual call per uniform.

#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "simulation/distribution_catalogue.h"
#include "simulation/sample_request.h"

namespace wb::sim {

// Stores value_of(position) into each position, the values in position order.
template <class ValueOf>
inline void store_each(std::span<float> values, ValueOf value_of) {
  for (std::size_t index = 0; index < values.size(); ++index)
    values[index] = static_cast<float>(value_of(static_cast<std::int64_t>(index) + 1));
}

template <class Formulas, class G>
void fill_with(G& g, const SampleRequest& request, std::span<float> values) {
  const Sampling sampling = sampling_for(request);
  std::apply(
      [&](const auto&... rows) {
        const auto fill_if_requested = [&](const auto& row) {
          if (row.code != request.code) return false;
          const auto& generator = Formulas::generator(row);
          store_each(values, [&](std::int64_t i) { return generator(g, sampling, i); });
          return true;
        };
        // A code with no row leaves the sample as it is.
        (fill_if_requested(rows) || ...);
      },
      kDistributionCatalogue);
}

template <class G>
void fill_sample_from(G& g, const SampleRequest& request, std::span<float> values) {
  if (request.formulas == SimulationFormulas::rovak)
    fill_with<RovakFormulas>(g, request, values);
  else
    fill_with<RovinFormulas>(g, request, values);
}

}  // namespace wb::sim
