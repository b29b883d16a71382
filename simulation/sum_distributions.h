#pragma once

// Distributions that sum a counted number of terms, the running sum stored
// in X(i) (single precision) at every addition:
//  12 gamma        floor(alpha) terms (-ln Uj) / lambda              1 uniform a term
//                  (ROVIN: -ln(1 - Uj))
//  13 chi-squared  floor(n) terms, each from Ua then Ub              2 uniforms a term
//                  ROVAK: t := [cos(2 pi Ua)^2]; t := [t ln(Ub) -2]; X := [X + t]
//                  ROVIN: X := [X + cos(atan(1) Ua 8)^2 ln(1 / Ub^2)]
// A bound below 1 gives 0 without drawing. The term counter is an exact
// integer, so a bound beyond 2^24 (where a single-precision counter would
// stop growing) still ends after its integer part of terms.
// Each function returns X(i) as stored.

#include <cstdint>

#include "simulation/direct_transforms.h"
#include "simulation/extended_math.h"
#include "simulation/normal_family.h"

namespace wb::sim {

// The running sum of `terms` terms, each added in the extended format and
// the sum stored to single precision at every addition.
template <class Term>
inline float running_sum(std::int64_t terms, Term term) {
  float sum = 0;
  for (std::int64_t j = 1; j <= terms; ++j) sum = static_cast<float>(sum + term());
  return sum;
}

// A gamma term is an exponential value of the edition.
template <class G>
inline float gamma_rovak(G& g, std::int64_t terms, Extended lambda) {
  return running_sum(terms, [&] { return exponential_rovak(g, lambda); });
}
template <class G>
inline float gamma_rovin(G& g, std::int64_t terms, Extended lambda) {
  return running_sum(terms, [&] { return exponential_rovin(g, lambda); });
}

template <class G>
inline float chi_squared_rovak(G& g, std::int64_t terms, const FormulaConstants& c) {
  return running_sum(terms, [&] {
    const Extended cosine = cosine_rovak(draw(g), c);
    float t = static_cast<float>(cosine * cosine);
    t = static_cast<float>(t * std::log(draw(g)) * -2.0L);
    return static_cast<Extended>(t);
  });
}
template <class G>
inline float chi_squared_rovin(G& g, std::int64_t terms, const FormulaConstants& c) {
  return running_sum(terms, [&] {
    const Extended cosine = cosine_rovin(draw(g), c);
    const Extended b = draw(g);
    return cosine * cosine * std::log(1.0L / (b * b));
  });
}

}  // namespace wb::sim
