#pragma once

// ROVAK's step computed without the x87: every operation of
//   x = A u; y = C / M; f = floor(x + y); d = y - f; r = x + d; u = (double) r
// is done exactly on integers in units of 2^-100 and then rounded to nearest
// even with a 64-bit significand (the stores to double with a 53-bit one),
// as rovak_reference.py does with fractions, but fast enough for streams of
// tens of millions of draws. A state below 2^-48 is out of its reach.

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace wb::testing {

class ReferenceStep {
 public:
  ReferenceStep() {
    // 99991 / 199017 rounded to 64 bits: it lies in [1/2, 1), so in units of
    // 2^-64, then scaled to 2^-100.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(99991) << 64;
    Exact y = static_cast<Exact>(scaled / 199017);
    const unsigned __int128 rest = scaled % 199017;
    if (2 * rest > 199017 || (2 * rest == 199017 && (y & 1) != 0)) ++y;
    y_ = y << 36;
  }

  double operator()(double u) const {
    const Exact x = rounded(24298 * exact(u), 64);
    const Exact sum = rounded(x + y_, 64);
    const Exact f = (sum >> kScale) << kScale;  // floor of a value >= 0
    const Exact d = rounded(y_ - f, 64);
    const Exact r = rounded(x + d, 64);
    return to_double(rounded(r, 53));
  }

 private:
  using Exact = __int128;  // a value in units of 2^-100
  static constexpr int kScale = 100;

  static Exact exact(double u) {
    if (u == 0) return 0;
    if (!(u >= 0x1p-48 && u <= 1)) throw std::domain_error("state out of the reference's reach");
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(u);
    const int exponent = static_cast<int>(bits >> 52) - 1075;  // of the integer significand
    const Exact significand =
        static_cast<Exact>((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52));
    return significand << (exponent + kScale);
  }

  static int bit_length(unsigned __int128 v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    if (high != 0) return 128 - std::countl_zero(high);
    return 64 - std::countl_zero(static_cast<std::uint64_t>(v));
  }

  // To nearest, ties to even, with `bits` significant bits.
  static Exact rounded(Exact value, int bits) {
    const bool negative = value < 0;
    unsigned __int128 a = static_cast<unsigned __int128>(negative ? -value : value);
    const int excess = bit_length(a) - bits;
    if (excess > 0) {
      const unsigned __int128 half = static_cast<unsigned __int128>(1) << (excess - 1);
      const unsigned __int128 rest = a & ((half << 1) - 1);
      a >>= excess;
      a += static_cast<unsigned>(rest > half) | (static_cast<unsigned>(rest == half) & (a & 1));
      a <<= excess;
    }
    const Exact magnitude = static_cast<Exact>(a);
    return negative ? -magnitude : magnitude;
  }

  // Of a value >= 0 with at most 53 significant bits, at least 2^-100.
  static double to_double(Exact value) {
    if (value == 0) return 0;
    const auto a = static_cast<unsigned __int128>(value);
    const int length = bit_length(a);
    const std::uint64_t significand = length > 53 ? static_cast<std::uint64_t>(a >> (length - 53))
                                                  : static_cast<std::uint64_t>(a) << (53 - length);
    // The value is significand 2^(length - 53 - 100), its leading bit 2^(length - 101).
    const auto biased = static_cast<std::uint64_t>(length - 101 + 1023);
    return std::bit_cast<double>((biased << 52) | (significand & ((std::uint64_t{1} << 52) - 1)));
  }

  Exact y_ = 0;
};

}  // namespace wb::testing
