#pragma once

// Distributions built from the Box-Muller normal of two uniforms a, b:
//   ROVAK  Z(a, b) = [cos(2 pi a)] sqrt(-2 ln b)
//   ROVIN  Z(a, b) = cos(atan(1) a 8) sqrt(ln(1 / b^2)), one expression
// Square brackets are values ROVAK stores in single precision before going
// on with the next factor.
//   3, 11 Gaussian             Z(U1, U2) sigma + mu                   2 uniforms
//   8 slash                    [Z(U1, U2)] / U3                       3 uniforms
//   9 contaminated normal      U1 < alpha ? k-scaled Z(U2, U3) : Z    3 uniforms
//  10 one wider                position i mod 10 = 1 ? k-scaled : Z   2 uniforms
// ROVAK's k-scaled normal is [[k cos(2 pi a)] sqrt(-2 ln b)]; ROVIN's is
// Z(a, b) k. In code 9, U1 is drawn and tested before U2 and U3.
// Each function returns X(i) before its store to single precision.

#include <cstdint>

#include "simulation/extended_math.h"

namespace wb::sim {

// sqrt(-2 ln b) and sqrt(ln(1 / b^2)): the radius of each edition.
inline Extended radius_rovak(Extended b) { return std::sqrt(-2.0L * std::log(b)); }
inline Extended radius_rovin(Extended b) { return std::sqrt(std::log(1.0L / (b * b))); }

inline Extended cosine_rovak(Extended a, const FormulaConstants& c) {
  return std::cos(c.two_pi * a);
}
inline Extended cosine_rovin(Extended a, const FormulaConstants& c) {
  return std::cos(c.quarter_pi * a * 8.0L);
}

// Z(a, b) with a drawn before b.
template <class G>
inline Extended normal_rovak(G& g, const FormulaConstants& c) {
  const Extended cosine = store_single(cosine_rovak(draw(g), c));
  return cosine * radius_rovak(draw(g));
}
template <class G>
inline Extended normal_rovin(G& g, const FormulaConstants& c) {
  const Extended cosine = cosine_rovin(draw(g), c);
  return cosine * radius_rovin(draw(g));
}

template <class G>
inline Extended scaled_normal_rovak(G& g, const FormulaConstants& c, Extended k) {
  const Extended scaled_cosine = store_single(k * cosine_rovak(draw(g), c));
  return scaled_cosine * radius_rovak(draw(g));
}
template <class G>
inline Extended scaled_normal_rovin(G& g, const FormulaConstants& c, Extended k) {
  return normal_rovin(g, c) * k;
}

template <class G>
inline Extended gaussian_rovak(G& g, const FormulaConstants& c, Extended mu, Extended sigma) {
  return normal_rovak(g, c) * sigma + mu;
}
template <class G>
inline Extended gaussian_rovin(G& g, const FormulaConstants& c, Extended mu, Extended sigma) {
  return normal_rovin(g, c) * sigma + mu;
}

template <class G>
inline Extended slash_rovak(G& g, const FormulaConstants& c) {
  const Extended numerator = store_single(normal_rovak(g, c));
  return numerator / draw(g);
}
template <class G>
inline Extended slash_rovin(G& g, const FormulaConstants& c) {
  const Extended numerator = normal_rovin(g, c);
  return numerator / draw(g);
}

template <class G>
inline Extended contaminated_rovak(G& g, const FormulaConstants& c, Extended alpha, Extended k) {
  return draw(g) < alpha ? scaled_normal_rovak(g, c, k) : normal_rovak(g, c);
}
template <class G>
inline Extended contaminated_rovin(G& g, const FormulaConstants& c, Extended alpha, Extended k) {
  return draw(g) < alpha ? scaled_normal_rovin(g, c, k) : normal_rovin(g, c);
}

// Positions 1, 11, 21, ... are the wide ones.
inline bool is_wide_position(std::int64_t position) { return position % 10 == 1; }

template <class G>
inline Extended one_wider_rovak(G& g, const FormulaConstants& c, Extended k,
                                std::int64_t position) {
  return is_wide_position(position) ? scaled_normal_rovak(g, c, k) : normal_rovak(g, c);
}
template <class G>
inline Extended one_wider_rovin(G& g, const FormulaConstants& c, Extended k,
                                std::int64_t position) {
  return is_wide_position(position) ? scaled_normal_rovin(g, c, k) : normal_rovin(g, c);
}

}  // namespace wb::sim
