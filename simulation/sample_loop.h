#pragma once

// The loop of generate_sample over positions 1..count, dispatched once per
// sampling on the code and the edition's formulas. It is a template on the
// uniform source so that each generator compiles it against its own
// (final) next_uniform, with no virtual call per uniform.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "run/counting.h"
#include "simulation/count_distributions.h"
#include "simulation/direct_transforms.h"
#include "simulation/fast_gaussian.h"
#include "simulation/normal_family.h"
#include "simulation/sample_request.h"
#include "simulation/sum_distributions.h"

namespace wb::sim {

// Stores value_of(position) into each position, the values in position order.
template <class ValueOf>
inline void store_each(std::span<float> values, ValueOf value_of) {
  for (std::size_t index = 0; index < values.size(); ++index)
    values[index] = static_cast<float>(value_of(static_cast<std::int64_t>(index) + 1));
}

template <class G>
void fill_sample_from(G& g, const SampleRequest& request, std::span<float> values) {
  const DistributionParameters& d = request.parameters;
  const FormulaConstants c = make_formula_constants(request.pi);
  const Extended alpha = d.alpha, k = d.k, lambda = d.lambda;
  const Extended p = static_cast<Extended>(d.p);
  const bool rovak = request.formulas == SimulationFormulas::rovak;

  switch (request.code) {
    case kUniform:
      return store_each(values, [&](std::int64_t) { return uniform_value(g); });
    case kCauchy:
      if (rovak) return store_each(values, [&](std::int64_t) { return cauchy_rovak(g, c); });
      return store_each(values, [&](std::int64_t) { return cauchy_rovin(g, c); });
    case kStandardGaussian:
    case kGaussian: {
      // The guarded double-precision path, same floats as gaussian_rovak/rovin.
      const FastGaussianConstants f = make_fast_gaussian_constants(c, d.mu, d.sigma);
      if (rovak)
        return store_each(values, [&](std::int64_t) { return fast_gaussian_rovak(g, c, f); });
      return store_each(values, [&](std::int64_t) { return fast_gaussian_rovin(g, c, f); });
    }
    case kExponential:
      if (rovak)
        return store_each(values, [&](std::int64_t) { return exponential_rovak(g, lambda); });
      return store_each(values, [&](std::int64_t) { return exponential_rovin(g, lambda); });
    case kDoubleExponential:
      if (rovak)
        return store_each(values,
                          [&](std::int64_t) { return double_exponential_rovak(g, lambda); });
      return store_each(values,
                        [&](std::int64_t) { return double_exponential_rovin(g, lambda); });
    case kLogistic:
      return store_each(values, [&](std::int64_t) { return logistic_value(g); });
    case kWeibull:
      if (rovak)
        return store_each(values, [&](std::int64_t) { return weibull_rovak(g, lambda, alpha); });
      return store_each(values, [&](std::int64_t) { return weibull_rovin(g, lambda, alpha); });
    case kSlash:
      if (rovak) return store_each(values, [&](std::int64_t) { return slash_rovak(g, c); });
      return store_each(values, [&](std::int64_t) { return slash_rovin(g, c); });
    case kContaminatedNormal:
      if (rovak)
        return store_each(values,
                          [&](std::int64_t) { return contaminated_rovak(g, c, alpha, k); });
      return store_each(values,
                        [&](std::int64_t) { return contaminated_rovin(g, c, alpha, k); });
    case kOneWider:
      if (rovak)
        return store_each(values, [&](std::int64_t i) { return one_wider_rovak(g, c, k, i); });
      return store_each(values, [&](std::int64_t i) { return one_wider_rovin(g, c, k, i); });
    case kGamma: {
      const std::int64_t terms = loop_turns(d.alpha);
      if (rovak)
        return store_each(values, [&](std::int64_t) { return gamma_rovak(g, terms, lambda); });
      return store_each(values, [&](std::int64_t) { return gamma_rovin(g, terms, lambda); });
    }
    case kChiSquared: {
      const std::int64_t terms = loop_turns(d.n);
      if (rovak)
        return store_each(values, [&](std::int64_t) { return chi_squared_rovak(g, terms, c); });
      return store_each(values, [&](std::int64_t) { return chi_squared_rovin(g, terms, c); });
    }
    case kBernoulli:
      return store_each(values, [&](std::int64_t) { return bernoulli_value(g, p); });
    case kGeometric:
      return store_each(values, [&](std::int64_t) { return geometric_value(g, p); });
    case kBinomial: {
      const std::int64_t trials = loop_turns(d.n);
      return store_each(values, [&](std::int64_t) { return binomial_value(g, trials, p); });
    }
    case kPoisson: {
      const PoissonPlan plan = plan_poisson(lambda);
      return store_each(values, [&](std::int64_t) { return poisson_value(g, plan); });
    }
    default:
      return;  // no such distribution: the sample keeps its values
  }
}

}  // namespace wb::sim
