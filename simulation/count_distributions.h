#pragma once

// Distributions that count, the count stored in X(i) (single precision) at
// every step; a uniform equal to p is a success:
//  14 Bernoulli  1 if U1 <= p, else 0                                1 uniform
//  15 geometric  draws up to and including the first U <= p (>= 1)  as many as counted
//                p <= 0 (or NaN), or below the source's smallest
//                uniform, has no success: Inf, nothing drawn
//  16 binomial   successes among floor(n) draws                      floor(n) uniforms
//  17 Poisson    t := 1; per draw t := [t U]; counts while           count + 1 uniforms
//                t - e^(-lambda) > 0, compared in extended
//                (t in extended where e^(-lambda) is below 2^-126, below)
// The same in both editions; p is double in ROVAK and single in ROVIN, so
// each compares two values of its own precision.
// Each function returns X(i) as stored.
//
// Geometric and Poisson draw until the stream allows them to stop, and a
// stream that has entered a cycle may never allow it (ROVAK's never goes
// below about 1.29e-8). Such a value is Inf: the loop watches the
// generator's state with CycleWatch, one comparison per draw, and a value
// whose draws come back to a state met while drawing it can never end. The
// stream goes on from the state of the draw that came back.

#include <cstdint>
#include <limits>
#include <optional>

#include "records/uniform_source.h"
#include "simulation/cycle_watch.h"
#include "simulation/extended_math.h"

namespace wb::sim {

inline constexpr float kNoValue = std::numeric_limits<float>::infinity();

inline float one_more(float count) { return static_cast<float>(count + 1.0L); }

template <class G>
inline float bernoulli_value(G& g, Extended p) {
  return draw(g) <= p ? 1.0f : 0.0f;
}

// After a geometric value found its draws coming back without a success,
// the cycle's smallest uniform is taken (one more turn, on a copy of the
// state): a later value that starts on that state with a p below it cannot
// succeed either, and is Inf without drawing.
template <class G>
inline void learn_cycle(G& g, std::uint64_t state_on_cycle, std::uint64_t length) {
  g.known_cycle() = {true, state_on_cycle, g.smallest_of_next(length)};
}

template <class G>
inline bool known_without_success(G& g, std::uint64_t state, Extended p) {
  const KnownCycle& cycle = g.known_cycle();
  return cycle.known && cycle.state_on_cycle == state && p < cycle.smallest;
}

template <class G>
inline float geometric_value(G& g, Extended p) {
  if (!(p > 0 && p >= g.smallest_uniform())) return kNoValue;
  const std::optional<std::uint64_t> start = g.state_key();
  if (start && known_without_success(g, *start, p)) return kNoValue;
  CycleWatch<std::uint64_t> watch(start.value_or(0));
  float count = 0;
  for (;;) {
    const Extended u = draw(g);
    count = one_more(count);
    if (u <= p) return count;
    if (start && watch.comes_back(*g.state_key())) {
      learn_cycle(g, *g.state_key(), watch.cycle_length());
      return kNoValue;
    }
  }
}

template <class G>
inline float binomial_value(G& g, std::int64_t trials, Extended p) {
  float count = 0;
  for (std::int64_t j = 1; j <= trials; ++j)
    if (draw(g) <= p) count = one_more(count);
  return count;
}

// Poisson holds the product t in single precision, which is exact to the
// definition while e^(-lambda) is at least the smallest normal single value
// 2^-126 (lambda up to 126 ln 2, about 87.34). Beyond, t would have to fall
// into the subnormal range, whose coarse spacing distorts the law (every
// lambda in (102.59, 103.28] would give the same one) and below 2^-149
// would underflow to 0 (every value near Poisson(104)); so t is held in the
// extended format, and where e^(-lambda) is below even that format's
// normal range (lambda above 16382 ln 2, about 11355) the count compares
// the sum of -ln U with lambda instead. Either way the count stops at the
// first t not above e^(-lambda), after count + 1 uniforms, or at 2^24.
enum class PoissonProduct { single, extended, log_sum };

struct PoissonPlan {
  PoissonProduct product;
  Extended threshold;  // e^(-lambda), the same at every comparison of the sampling
  Extended lambda;
};

inline PoissonPlan plan_poisson(Extended lambda) {
  const Extended threshold = std::exp(-lambda);
  constexpr Extended kSmallestNormalSingle = std::numeric_limits<float>::min();
  constexpr Extended kSmallestNormalExtended = std::numeric_limits<Extended>::min();
  PoissonProduct product = PoissonProduct::single;
  if (threshold < kSmallestNormalExtended)
    product = PoissonProduct::log_sum;
  else if (threshold < kSmallestNormalSingle)
    product = PoissonProduct::extended;
  return {product, threshold, lambda};
}

// Counts of 2^24 and more: the stored count grows by ones no further, so
// the count ends there, after count + 1 uniforms as every count does. This
// also ends the count for a lambda no stream could reach.
inline constexpr float kLargestCount = 0x1p24f;

// The single-precision product as defined. With e^(-lambda) a normal single
// value t stays normal, so t U is below t for any U not within 2^-25 of 1
// and the loop ends; should a stream of such uniforms hold t where it is,
// the loop's state (the generator's and t) comes back, and the value is
// Inf.
template <class G>
inline float poisson_single_product(G& g, Extended threshold) {
  struct LoopState {
    std::uint64_t generator;
    float product;
    bool operator==(const LoopState&) const = default;
  };
  const std::optional<std::uint64_t> start = g.state_key();
  float count = 0;
  float product = 1;
  CycleWatch<LoopState> watch({start.value_or(0), product});
  for (;;) {
    product = static_cast<float>(product * draw(g));
    if (!(product - threshold > 0) || count == kLargestCount) return count;
    count = one_more(count);
    if (start && watch.comes_back({*g.state_key(), product})) return kNoValue;
  }
}

template <class G>
inline float poisson_extended_product(G& g, Extended threshold) {
  float count = 0;
  Extended product = 1;
  for (;;) {
    product = product * draw(g);
    if (!(product - threshold > 0) || count == kLargestCount) return count;
    count = one_more(count);
  }
}

// t > e^(-lambda) exactly when -ln t < lambda.
template <class G>
inline float poisson_log_sum(G& g, Extended lambda) {
  float count = 0;
  Extended sum = 0;
  for (;;) {
    sum = sum + -std::log(draw(g));
    if (!(sum < lambda) || count == kLargestCount) return count;
    count = one_more(count);
  }
}

template <class G>
inline float poisson_value(G& g, const PoissonPlan& plan) {
  switch (plan.product) {
    case PoissonProduct::single:
      return poisson_single_product(g, plan.threshold);
    case PoissonProduct::extended:
      return poisson_extended_product(g, plan.threshold);
    case PoissonProduct::log_sum:
      return poisson_log_sum(g, plan.lambda);
  }
  return 0;
}

}  // namespace wb::sim
