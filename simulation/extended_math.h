#pragma once

// Helpers shared by the distribution generators: every formula is evaluated
// in the x87 extended format and rounded to single only where a value is
// stored (X(i), the temporary t, the running sums and counts).

#include <cmath>
#include <limits>

namespace wb::sim {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "the generators need the x87 extended format (64-bit significand)");

// One uniform, widened exactly to the extended format.
template <class Generator>
inline Extended draw(Generator& generator) {
  return static_cast<Extended>(generator.next_uniform());
}

// A store into a single-precision field, read back for the next operation.
inline Extended store_single(Extended value) {
  return static_cast<Extended>(static_cast<float>(value));
}

// -1, 0 or 1.
inline Extended sign_of(Extended value) { return value > 0 ? 1.0L : (value < 0 ? -1.0L : 0.0L); }

// Constants of one sampling, computed once instead of per value (the
// results are the same: each is a pure function of the parameters).
struct FormulaConstants {
  Extended two_pi;      // ROVAK: 2 pi from the double-precision pi
  Extended pi;          // ROVAK
  Extended quarter_pi;  // ROVIN: atan(1) in the extended format
};

inline FormulaConstants make_formula_constants(double pi) {
  const Extended wide_pi = static_cast<Extended>(pi);
  return {2.0L * wide_pi, wide_pi, std::atan(1.0L)};
}

}  // namespace wb::sim
