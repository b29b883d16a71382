#pragma once

// Distributions that count, the count stored in X(i) (single precision) at
// every step; a uniform equal to p is a success:
//  14 Bernoulli  1 if U1 <= p, else 0                                1 uniform
//  15 geometric  draws up to and including the first U <= p (>= 1)  as many as counted
//                p <= 0 (or NaN) has no success: Inf, nothing drawn
//  16 binomial   successes among floor(n) draws                      floor(n) uniforms
//  17 Poisson    t := 1; per draw t := [t U]; counts while
//                t - e^(-lambda) > 0, compared in extended           count + 1 uniforms
// The same in both editions; p is double in ROVAK and single in ROVIN, so
// each compares two values of its own precision.
// Each function returns X(i) as stored.

#include <cstdint>
#include <limits>

#include "simulation/extended_math.h"

namespace wb::sim {

inline float one_more(float count) { return static_cast<float>(count + 1.0L); }

template <class G>
inline float bernoulli_value(G& g, Extended p) {
  return draw(g) <= p ? 1.0f : 0.0f;
}

template <class G>
inline float geometric_value(G& g, Extended p) {
  if (!(p > 0)) return std::numeric_limits<float>::infinity();
  float count = 0;
  Extended u;
  do {
    u = draw(g);
    count = one_more(count);
  } while (!(u <= p));
  return count;
}

template <class G>
inline float binomial_value(G& g, std::int64_t trials, Extended p) {
  float count = 0;
  for (std::int64_t j = 1; j <= trials; ++j)
    if (draw(g) <= p) count = one_more(count);
  return count;
}

// threshold is e^(-lambda), the same at every comparison of the sampling.
template <class G>
inline float poisson_value(G& g, Extended threshold) {
  float count = 0;
  float product = 1;
  for (;;) {
    product = static_cast<float>(product * draw(g));
    if (!(product - threshold > 0)) return count;
    count = one_more(count);
  }
}

}  // namespace wb::sim
