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
// the arithmetic are correctly rounded. Each error estimate is named below
// beside its derivation; each bound is its estimate times kMargin or more,
// which also covers the rounding of the bound and of v -/+ bound, and
// 2^-1000 covers underflow. The margin costs nothing measurable: the guard
// fails for about 1e-6 of the values either way.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "simulation/extended_math.h"
#include "simulation/normal_family.h"
#include "simulation/turns_cosine.h"

namespace wb::sim {

inline constexpr double kUnitRoundoff = 0x1p-53;  // e
inline constexpr double kUnderflowFloor = 0x1p-1000;
inline constexpr double kMargin = 4;

// An operation of the double evaluation against the extended one: e + h
// relative to the intermediate it yields, in units of e.
inline constexpr double kOperationError = 1 + 0x1p-11;

// The cosine: turns_cosine(U1) is within 2.5e of cos(2 pi U1), and the
// extended argument x (ROVAK: 2 pi U1 with pi the double pi, rounded to
// extended; ROVIN: 8 (atan(1) U1)) is within 2.21e U1 + 4h|x| of 2 pi U1,
// with |cos y - cos z| <= |y - z|. With cosl's error the cosine is within
// e (2.02 |x| + 4.01) of the extended one.
inline constexpr double kCosineErrorPerArgument = 2.02;
inline constexpr double kCosineErrorOffset = 4.01;

// The radius r, within 5.2e r + 2^-62 / r: ROVAK's -2 ln U2 and the double
// -2 log(U2) differ by 4.01e relative; ROVIN's ln(1/U2^2) rounds 1/U2^2 to
// extended first, 2^-62 more, absolute. The square root halves a relative
// error and adds its own rounding; an absolute one d becomes at most d / r.
inline constexpr double kRadiusRelativeError = 5.2;

// ROVIN's U2 lies on the 2^-24 grid below 1, so -2 ln U2 >= -2 ln(1 - 2^-24)
// > 2^-23 and the radius r > 2^-11.5: the absolute error 2^-62 / r of its
// extended logarithm is below 2^-50.5, a constant instead of a division on
// the value's path. Nearer to 1 (off the grid) the value goes to the
// extended formulas.
inline constexpr double kGridRadiusSquaredFloor = 0x1p-23;
inline constexpr double kGridRadiusAbsoluteError = 0x1p-50;

// ROVAK's cosine bound, 2^-50 (|x| + 4), a power of two for the fast path:
// the margin times the cosine's estimate, both linear in |x|, at the two
// ends of |x| <= 2 pi (|U1| <= 1).
inline constexpr double kRovakCosineBoundUnit = 0x1p-50;
inline constexpr double kRovakCosineBoundOffset = 4;
static_assert(kMargin * kCosineErrorOffset * kUnitRoundoff <=
              kRovakCosineBoundUnit * kRovakCosineBoundOffset);
static_assert(kMargin * (kCosineErrorPerArgument * 6.2832 + kCosineErrorOffset) * kUnitRoundoff <=
              kRovakCosineBoundUnit * (6.2832 + kRovakCosineBoundOffset));

// ROVAK's value bound, 2^-48 (|scaled| + |value|): the cosine is a stored
// float, exact; the product scaled = cosine r sigma carries the radius's
// relative error and two operations', the sum value = scaled + mu one
// operation's more; the margin times each stays within 2^-48 = 32e.
inline constexpr double kRovakValueBoundUnit = 0x1p-48;
static_assert(kMargin * (kRadiusRelativeError + 2 * kOperationError) * kUnitRoundoff <=
              kRovakValueBoundUnit);
static_assert(kMargin * kOperationError * kUnitRoundoff <= kRovakValueBoundUnit);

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
  const double bound = kRovakCosineBoundUnit * (std::fabs(x) + kRovakCosineBoundOffset);
  return round_when_certain(turns_cosine(a), bound, result);
}

// ROVAK's [cosine sqrt(-2 ln b) sigma + mu], the cosine already stored.
inline bool fast_value_rovak(float cosine, double b, const FastGaussianConstants& f,
                             float& result) {
  if (!(b > 0.0)) return false;
  const double radius = std::sqrt(-2.0 * std::log(b));
  const double scaled = static_cast<double>(cosine) * radius * f.sigma;
  const double value = scaled + f.mu;
  const double bound =
      kRovakValueBoundUnit * (std::fabs(scaled) + std::fabs(value)) + kUnderflowFloor;
  return round_when_certain(value, bound, result);
}

// ROVIN's [cos(atan(1) a 8) sqrt(ln(1 / b^2)) sigma + mu].
inline bool fast_value_rovin(double a, double b, const FastGaussianConstants& f, float& result) {
  if (!(b > 0.0 && b < 1.0 && std::fabs(a) <= 1.0)) return false;
  const double x = f.quarter_pi * a * 8.0;
  const double cosine = turns_cosine(a);
  const double cosine_error =
      kUnitRoundoff * (kCosineErrorPerArgument * std::fabs(x) + kCosineErrorOffset);
  const double radius_squared = -2.0 * std::log(b);
  if (!(radius_squared >= kGridRadiusSquaredFloor)) return false;
  const double radius = std::sqrt(radius_squared);
  const double radius_error =
      kRadiusRelativeError * kUnitRoundoff * radius + kGridRadiusAbsoluteError;
  const double scaled = cosine * radius * f.sigma;
  const double value = scaled + f.mu;
  // The error of cosine r, carried through sigma, and the products' and
  // the sum's own roundings, at most 2e each.
  const double product_error =
      cosine_error * (radius + radius_error) + std::fabs(cosine) * radius_error;
  const double bound = kMargin * (std::fabs(f.sigma) * product_error +
                                  2 * kUnitRoundoff * (std::fabs(scaled) + std::fabs(value))) +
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
