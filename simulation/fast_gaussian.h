#pragma once

// Codes 3 and 11 (Gaussian) without the long double library functions for
// almost every value, with the same floats as the extended evaluation of
// normal_family.h.
//
// The guard. Each single-precision store evaluates its formula once in
// double precision (the cosine of turns_cosine.h, libm log, sqrt) together
// with a bound `bound` on the distance between that double value v and the
// value E the extended evaluation computes. When v - bound and v + bound
// round to the same float, E, which lies between them, rounds to it too
// (rounding is monotone), and that float is the result. Otherwise the value
// is computed again by the extended formulas (about one value in 10^6).
// Non-finite or out-of-range operands (U2 = 0, U1 beyond 1, infinite or NaN
// sigma and mu, overflow) fail the guard. The uniforms drawn and their
// order are those of the extended formulas.
//
// The bounds, with e = 2^-53 (double) and h = 2^-64 (extended) the unit
// roundoffs. They assume the libm errors glibc documents, with a margin:
// log within 2 ulp in double, cosl and logl within 4 ulp in extended (2^-61
// absolute for a cosine, 4e and 2^-61 relative for a logarithm); sqrt and
// the arithmetic are correctly rounded.
// - Cosine: turns_cosine(U1) is within 2.5e of cos(2 pi U1), and the
//   extended argument x (ROVAK: 2 pi U1 with pi the double pi, rounded to
//   extended; ROVIN: 8 (atan(1) U1)) is within 2.21e U1 + 4h|x| of 2 pi U1,
//   with |cos y - cos z| <= |y - z|. With cosl's error the cosine is within
//   e (2.02 |x| + 4.01) of the extended one.
// - Radius: ROVAK's -2 ln U2 and the double -2 log(U2) differ by 4.01e
//   relative; ROVIN's ln(1/U2^2) rounds 1/U2^2 to extended first, 2^-62
//   more, absolute. The square root halves a relative error, and an
//   absolute one d becomes at most d / r, so the radius r is within
//   5.2e r + 2^-62 / r; for ROVIN's U2 on its grid, r > 2^-11.5 and the
//   second term is below 2^-50 (kGridRadiusAbsoluteError).
// - Products and the sum X = Z sigma + mu add e + h relative at each
//   operation, to the intermediate that operation yields.
// Each bound below is that estimate times 4 or more, which also covers the
// rounding of the bound and of v -/+ bound; 2^-1000 covers underflow. The
// margin costs nothing measurable: the guard fails for about 1e-6 of the
// values either way.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "simulation/extended_math.h"
#include "simulation/normal_family.h"
#include "simulation/turns_cosine.h"

namespace wb::sim {

inline constexpr double kUnitRoundoff = 0x1p-53;
inline constexpr double kUnderflowFloor = 0x1p-1000;
// ROVIN's U2 lies on the 2^-24 grid below 1, so -2 ln U2 >= -2 ln(1 - 2^-24)
// > 2^-23 and the radius r > 2^-11.5: the absolute error 2^-62 / r of its
// extended logarithm is below 2^-50.5, a constant instead of a division on
// the value's path. Nearer to 1 (off the grid) the value goes to the
// extended formulas.
inline constexpr double kGridRadiusSquaredFloor = 0x1p-23;
inline constexpr double kGridRadiusAbsoluteError = 0x1p-50;

// Constants of one sampling, in double precision for the fast evaluation
// and in extended for the fallback.
struct FastGaussianConstants {
  double two_pi;      // ROVAK: 2 pi, exact in double
  double quarter_pi;  // ROVIN: atan(1) rounded to double
  double mu, sigma;
  Extended wide_mu, wide_sigma;
};

inline FastGaussianConstants make_fast_gaussian_constants(const FormulaConstants& c, float mu,
                                                          float sigma) {
  return {static_cast<double>(c.two_pi), static_cast<double>(c.quarter_pi), mu, sigma, mu, sigma};
}

// The float that every number within bound of value rounds to, if there is
// one. Signed zeros count as different floats.
inline bool round_when_certain(double value, double bound, float& result) {
  const double low = value - bound, high = value + bound;
  constexpr double kMax = std::numeric_limits<double>::max();
  if (!(std::fabs(low) <= kMax && std::fabs(high) <= kMax)) return false;  // NaN, infinite
  const float low_single = static_cast<float>(low);
  if (std::bit_cast<std::uint32_t>(low_single) !=
      std::bit_cast<std::uint32_t>(static_cast<float>(high)))
    return false;
  result = low_single;
  return true;
}

// ROVAK's stored cosine [cos(2 pi a)].
inline bool fast_cosine_rovak(double a, const FastGaussianConstants& f, float& result) {
  if (!(std::fabs(a) <= 1.0)) return false;
  const double x = f.two_pi * a;
  const double bound = 0x1p-50 * (std::fabs(x) + 4.0);
  return round_when_certain(turns_cosine(a), bound, result);
}

// ROVAK's [cosine sqrt(-2 ln b) sigma + mu], the cosine already stored.
inline bool fast_value_rovak(float cosine, double b, const FastGaussianConstants& f,
                             float& result) {
  if (!(b > 0.0)) return false;
  const double radius = std::sqrt(-2.0 * std::log(b));
  const double scaled = static_cast<double>(cosine) * radius * f.sigma;
  const double value = scaled + f.mu;
  const double bound = 0x1p-48 * (std::fabs(scaled) + std::fabs(value)) + kUnderflowFloor;
  return round_when_certain(value, bound, result);
}

// ROVIN's [cos(atan(1) a 8) sqrt(ln(1 / b^2)) sigma + mu].
inline bool fast_value_rovin(double a, double b, const FastGaussianConstants& f, float& result) {
  if (!(b > 0.0 && b < 1.0 && std::fabs(a) <= 1.0)) return false;
  const double x = f.quarter_pi * a * 8.0;
  const double cosine = turns_cosine(a);
  const double cosine_error = kUnitRoundoff * (2.02 * std::fabs(x) + 4.01);
  const double radius_squared = -2.0 * std::log(b);
  if (!(radius_squared >= kGridRadiusSquaredFloor)) return false;
  const double radius = std::sqrt(radius_squared);
  const double radius_error = 5.2 * kUnitRoundoff * radius + kGridRadiusAbsoluteError;
  const double scaled = cosine * radius * f.sigma;
  const double value = scaled + f.mu;
  const double product_error =
      cosine_error * (radius + radius_error) + std::fabs(cosine) * radius_error;
  const double bound = 4.0 * (std::fabs(f.sigma) * product_error +
                              2.0 * kUnitRoundoff * (std::fabs(scaled) + std::fabs(value))) +
                       kUnderflowFloor;
  return round_when_certain(value, bound, result);
}

// X(i) of codes 3 and 11, drawing U1 then U2.
template <class G>
inline float fast_gaussian_rovak(G& g, const FormulaConstants& c, const FastGaussianConstants& f) {
  const double a = g.next_uniform();
  float cosine;
  if (!fast_cosine_rovak(a, f, cosine)) cosine = static_cast<float>(cosine_rovak(a, c));
  const double b = g.next_uniform();
  float value;
  if (!fast_value_rovak(cosine, b, f, value))
    value = static_cast<float>(static_cast<Extended>(cosine) * radius_rovak(b) * f.wide_sigma +
                               f.wide_mu);
  return value;
}

template <class G>
inline float fast_gaussian_rovin(G& g, const FormulaConstants& c, const FastGaussianConstants& f) {
  const double a = g.next_uniform();
  const double b = g.next_uniform();
  float value;
  if (!fast_value_rovin(a, b, f, value))
    value = static_cast<float>(cosine_rovin(a, c) * radius_rovin(b) * f.wide_sigma + f.wide_mu);
  return value;
}

}  // namespace wb::sim
