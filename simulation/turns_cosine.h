#pragma once

// cos(2 pi a) in double precision for |a| <= 1, the cosine of the Gaussian
// codes' fast path, within 2.5e absolute of the exact value (e = 2^-53;
// measured at most 1.45e over the 2^24 grid and 10^7 arbitrary a).
//
// The argument is taken in turns, so it is reduced without error: 4a = q + r
// with q the nearest whole number and |r| <= 1/2, both exact, and
//   cos(2 pi a) = cos(pi r / 2), -sin(pi r / 2), -cos(pi r / 2), sin(pi r / 2)
// for q = 0, 1, 2, 3 (mod 4). Both are their Taylor series in s = r^2 up to
// r^16 and r^17, whose first omitted terms are below 2.1e-18 and 8.4e-20
// for |r| <= 1/2. Error budget: cos(pi r / 2) = 1 + s P(s), s P(s) in
// [-0.31, 0]: s rounded (e), P (the rounded coefficients and Horner's
// operations, 2.1e relative) and the product (e) give 4.1e relative of
// 0.31, then the final addition e: 2.3e. sin(pi r / 2) = r Q(s) within
// 3.4e relative of at most 0.71: 2.4e. Both are computed, with no branch
// on the quarter, so a loop of random arguments runs at the arithmetic's
// pace (about 11 ns here against about 20 ns for the library's cos).
//
// The Gaussian guard compares with the extended formulas' cosl(x), x the
// extended 2 pi a of its edition; |cos(2 pi a) - cos x| <= |2 pi a - x| is
// accounted there.

#include <bit>
#include <cstdint>

namespace wb::sim {

inline double turns_cosine(double a) {
  // Adding and taking away 1.5 * 2^52 rounds 4a to a whole number, halves
  // to even; its low bits are then the quarter.
  constexpr double kRoundingShift = 0x1.8p52;
  const double four_a = 4.0 * a;
  const double shifted = four_a + kRoundingShift;
  const double q = shifted - kRoundingShift;
  const double r = four_a - q;
  const double s = r * r;
  const auto quarter = static_cast<unsigned>(std::bit_cast<std::uint64_t>(shifted) & 3u);

  // (-1)^k (pi/2)^(2k) / (2k)! and (-1)^k (pi/2)^(2k+1) / (2k+1)!, rounded.
  constexpr double kC1 = -0x1.3bd3cc9be45dep+0, kC2 = 0x1.03c1f081b5ac4p-2,
                   kC3 = -0x1.55d3c7e3cbffap-6, kC4 = 0x1.e1f506891babbp-11,
                   kC5 = -0x1.a6d1f2a204a8cp-16, kC6 = 0x1.f9d38a3763cc3p-22,
                   kC7 = -0x1.b6e24f44b128fp-28, kC8 = 0x1.20c62c2f2d7f5p-34;
  constexpr double kS0 = 0x1.921fb54442d18p+0, kS1 = -0x1.4abbce625be53p-1,
                   kS2 = 0x1.466bc6775aae2p-4, kS3 = -0x1.32d2cce62bd86p-8,
                   kS4 = 0x1.50783487ee782p-13, kS5 = -0x1.e3074fde8871fp-19,
                   kS6 = 0x1.e8f434d018d63p-25, kS7 = -0x1.6fadb9f155744p-31,
                   kS8 = 0x1.aaec32af93359p-38;
  const double cosine =
      1.0 +
      s * (kC1 + s * (kC2 + s * (kC3 + s * (kC4 + s * (kC5 + s * (kC6 + s * (kC7 + s * kC8)))))));
  const double sine =
      r *
      (kS0 +
       s * (kS1 + s * (kS2 + s * (kS3 + s * (kS4 + s * (kS5 + s * (kS6 + s * (kS7 + s * kS8))))))));

  // Quarters 1 and 3 take the sine; 1 and 2 change the sign.
  const double magnitudes[2] = {cosine, sine};
  const std::uint64_t sign = static_cast<std::uint64_t>(((quarter + 1) >> 1) & 1u) << 63;
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitudes[quarter & 1u]) ^ sign);
}

}  // namespace wb::sim
