#pragma once

// Codes 3 and 11 (Gaussian) without the long double library functions for
// almost every value, with the same floats as the extended evaluation of
// normal_family.h.
//
// The guard. Each single-precision store evaluates its formula once in
// double precision (libm cos, log, sqrt) together with a bound `bound` on
// the distance between that double value v and the value E the extended
// evaluation computes. When v - bound and v + bound round to the same float,
// E, which lies between them, rounds to it too (rounding is monotone), and
// that float is the result. Otherwise the value is computed again by the
// extended formulas (about one value in 10^6). Non-finite or out-of-range
// operands (U2 = 0, infinite or NaN sigma and mu, overflow) fail the guard.
// The uniforms drawn and their order are those of the extended formulas.
//
// The bounds, with e = 2^-53 (double) and h = 2^-64 (extended) the unit
// roundoffs. They assume the libm errors glibc documents, with a margin:
// cos and log within 2 ulp in double, cosl and logl within 4 ulp in
// extended (at most 4e and 2^-61 absolute for a cosine, 4e and 2^-61
// relative for a logarithm); sqrt and the arithmetic are correctly rounded.
// - Cosine argument: the extended product x = 2 pi U1 (ROVIN: 8 (atan(1)
//   U1)) is rounded again to double for cos, about e|x| from the extended
//   one (ROVIN: 2e|x|, atan(1) itself rounded to double), and
//   |cos x - cos y| <= |x - y|. With the library errors the cosine is
//   within e (2.02 |x| + 4.01) of the extended one.
// - Radius: ROVAK's -2 ln U2 and the double -2 log(U2) differ by 4.01e
//   relative; ROVIN's ln(1/U2^2) rounds 1/U2^2 to extended first, 2^-62
//   more, absolute. The square root halves a relative error, and an
//   absolute one d becomes at most d / r, so the radius r is within
//   5.2e r + 2^-62 / r.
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

namespace wb::sim {

inline constexpr double kUnitRoundoff = 0x1p-53;
inline constexpr double kUnderflowFloor = 0x1p-1000;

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
  const double x = f.two_pi * a;
  const double bound = 0x1p-50 * (std::fabs(x) + 4.0);
  return round_when_certain(std::cos(x), bound, result);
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
  if (!(b > 0.0 && b < 1.0)) return false;
  const double x = f.quarter_pi * a * 8.0;
  const double cosine = std::cos(x);
  const double cosine_error = kUnitRoundoff * (2.02 * std::fabs(x) + 4.01);
  const double radius = std::sqrt(-2.0 * std::log(b));
  const double radius_error = 5.2 * kUnitRoundoff * radius + 0x1p-62 / radius;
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
