// Number output: the free number format and the "#.#" templates.
//
// Both start from the 16 significant decimal digits of the magnitude,
// correctly rounded from the exact binary value (half to even, as printf
// does). Every later rounding works on that digit string, a first dropped
// digit of 5 or more rounding up with carry; so 2.675 (binary
// 2.67499999999999982...) still shows as 2.68 in a two-decimal field.
#include "numbers/number_format.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace wb {
namespace {

constexpr int kDigits = 16;       // significant digits of the first rounding
constexpr int kSingleDigits = 7;  // significant digits of a single value
// Field places beyond this are taken as this many; only keeps absurd
// arguments from asking for gigabytes of blanks.
constexpr int kMaxPlaces = 1 << 16;
// A number that needs more places than its field has is shown after a "%"
// as it is when it needs at most this many more, and in the exponent form
// beyond.
constexpr long kMostOverflowShown = 4;

// A positive finite magnitude as d[0].d[1]...d[15] times 10^exp10.
struct Digits16 {
  char d[kDigits];
  int exp10;
};

Digits16 digits16(double magnitude) {
  // "d.ddddddddddddddde+XXX": at most 23 characters.
  char buf[32];
  const auto res =
      std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, kDigits - 1);
  Digits16 x;
  x.d[0] = buf[0];
  std::memcpy(x.d + 1, buf + 2, kDigits - 1);
  const char* p = buf + kDigits + 1;  // the 'e'
  const bool negative = p[1] == '-';
  int e = 0;
  for (p += 2; p < res.ptr; ++p) e = e * 10 + (*p - '0');
  x.exp10 = negative ? -e : e;
  return x;
}

// Keeps the first `keep` digits, adding one at the last kept place when the
// first dropped digit is 5 or more (a run of nines becomes 1 and the power
// grows); the dropped places become 0. Returns false when nothing is left
// (keep below 0, or 0 without rounding up).
bool round_half_up(Digits16& x, int keep) {
  if (keep >= kDigits) return true;
  if (keep < 0) return false;
  const bool up = x.d[keep] >= '5';
  std::fill(x.d + keep, x.d + kDigits, '0');
  if (!up) return keep > 0;
  int k = keep - 1;
  while (k >= 0 && x.d[k] == '9') x.d[k--] = '0';
  if (k >= 0) {
    ++x.d[k];
  } else {
    x.d[0] = '1';
    ++x.exp10;
  }
  return true;
}

// The single-precision digits, as digits16 and round_half_up(7) give
// them, reached without the 16-digit conversion: the magnitude is scaled
// into [10^6, 10^7) in double precision (a correctly rounded power of ten
// and one rounded product: relative error below 2.3e-16, so below 2.3e-9
// in units of the seventh digit), and its distance from the nearest integer
// decides the rounding. The 16-digit string can round the fraction up to
// one half only when it lies within 5e-10 below it, so within 3e-9 of one
// half the caller takes the slow path. Integer boundaries need no care:
// rounding at the seventh digit carries the same way either side of them.
constexpr int kFastPowerLow = -32;
constexpr int kFastPowerHigh = 51;
// The scaled magnitude's range, seven digits before the point.
constexpr int kFloatFractionBits = 23;
constexpr int kFloatExponentBias = 127;
constexpr double kSevenDigitsLow = 1e6;
constexpr double kSevenDigitsHigh = 1e7;
// Distances from the nearest integer beyond which the 16-digit string could
// round the other way: one half less a margin of 4e-9 (the scaling error
// is below 2.3e-9 and the string's rounding reaches 5e-10 below a half).
constexpr double kCertainOffset = 0.5 - 4e-9;
// Adding and taking away 2^52 rounds a double in [0, 2^52) to the nearest
// integer, its unit in the last place being 1 there.
constexpr double kIntegerRounder = 0x1p52;

// floor(log10(2) e) for the binary exponents of floats: log10(2) as the
// fraction 78913 / 2^18 (0.3010292..., below log10(2) = 0.3010299... by
// less than 1e-6, which cannot move the floor for |e| < 1000).
constexpr int kLog10Of2Numerator = 78913;
constexpr int kLog10Of2Shift = 18;
constexpr int floor_log10_of_power_of_two(int e) {
  return (e * kLog10Of2Numerator) >> kLog10Of2Shift;
}
static_assert(floor_log10_of_power_of_two(127) == 38 && floor_log10_of_power_of_two(-126) == -38 &&
              floor_log10_of_power_of_two(-1) == -1);
const double* fast_powers() {
  static const auto table = [] {
    static double powers[kFastPowerHigh - kFastPowerLow + 1];
    for (int s = kFastPowerLow; s <= kFastPowerHigh; ++s) {
      char text[16];
      std::snprintf(text, sizeof text, "1e%d", s);
      powers[s - kFastPowerLow] = std::strtod(text, nullptr);  // correctly rounded
    }
    return powers;
  }();
  return table;
}

// The shortcut reaches the 16-digit string's digits only for a value that
// is exactly a float; any other value given with the single kind (a double
// such as 1.23456749) takes the 16-digit path, whose first rounding is of
// the value itself.
bool holds_a_float(double magnitude) {
  return magnitude <= static_cast<double>(FLT_MAX) &&
         static_cast<double>(static_cast<float>(magnitude)) == magnitude;
}

bool seven_digits_fast(float magnitude, std::uint32_t& seven, int& exponent10) {
  const double a = magnitude;
  std::uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> kFloatFractionBits);
  if (biased == 0) return false;  // subnormal: the slow path
  // The decimal exponent is this or one more.
  int e10 = floor_log10_of_power_of_two(biased - kFloatExponentBias);
  const double* powers = fast_powers();
  auto scaled_by = [&](int exponent) {
    const int s = kSingleDigits - 1 - exponent;
    return s >= kFastPowerLow && s <= kFastPowerHigh ? a * powers[s - kFastPowerLow] : 0.0;
  };
  double scaled = scaled_by(e10);
  if (scaled >= kSevenDigitsHigh) scaled = scaled_by(++e10);
  if (!(scaled >= kSevenDigitsLow && scaled < kSevenDigitsHigh)) return false;
  const double nearest = (scaled + kIntegerRounder) - kIntegerRounder;
  const double offset = scaled - nearest;  // in [-1/2, 1/2]
  if (offset > kCertainOffset || offset < -kCertainOffset) return false;
  auto digits = static_cast<std::uint32_t>(static_cast<std::int64_t>(nearest));
  if (digits == static_cast<std::uint32_t>(kSevenDigitsHigh)) {  // 9999999.5 rounded up
    digits = static_cast<std::uint32_t>(kSevenDigitsLow);
    ++e10;
  }
  seven = digits;
  exponent10 = e10;
  return true;
}

// Exponent digits: at least two, three from 100 on.
char* put_exponent(char* p, int x) {
  *p++ = x < 0 ? '-' : '+';
  const int a = x < 0 ? -x : x;
  if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
  *p++ = static_cast<char>('0' + a / 10 % 10);
  *p++ = static_cast<char>('0' + a % 10);
  return p;
}

char exponent_letter(NumberKind kind) { return kind == NumberKind::single ? 'E' : 'D'; }

struct Field {
  std::size_t begin = 0;  // first "#"
  std::size_t end = 0;    // one past the field
  int int_places = 0;
  int dec_places = 0;
  bool point = false;
};

// The next field at or after `from`: one or more "#", optionally a "." and
// further "#". Every other character is a literal.
std::optional<Field> find_field(std::string_view t, std::size_t from) {
  const std::size_t begin = t.find('#', from);
  if (begin == std::string_view::npos) return std::nullopt;
  Field f;
  f.begin = begin;
  std::size_t i = begin;
  while (i < t.size() && t[i] == '#') ++i;
  f.int_places = static_cast<int>(std::min<std::size_t>(i - begin, kMaxPlaces));
  if (i < t.size() && t[i] == '.') {
    f.point = true;
    const std::size_t dec_begin = ++i;
    while (i < t.size() && t[i] == '#') ++i;
    f.dec_places = static_cast<int>(std::min<std::size_t>(i - dec_begin, kMaxPlaces));
  }
  f.end = i;
  return f;
}

void append_right_aligned(std::string& out, std::string_view text, long width) {
  const long pad = width - static_cast<long>(text.size());
  if (pad > 0) out.append(static_cast<std::size_t>(pad), ' ');
  out += text;
}

void append_field_impl(std::string& out, double value, int int_places, int dec_places, bool point,
                       NumberKind kind) {
  const int places = std::clamp(int_places, 1, kMaxPlaces);
  const int decimals = std::clamp(dec_places, 0, kMaxPlaces);
  if (!std::isfinite(value)) {
    const long width = places + (point ? 1 : 0) + decimals;
    append_right_aligned(out, std::isnan(value) ? "NaN" : value < 0 ? "-Inf" : " Inf", width);
    return;
  }
  const bool negative = value < 0;  // a negative zero has no sign
  const double magnitude = std::fabs(value);
  Digits16 exact{};
  if (magnitude != 0) exact = digits16(magnitude);

  // Round at the last decimal place.
  Digits16 r = exact;
  const bool nonzero = magnitude != 0 && round_half_up(r, r.exp10 + decimals + 1);
  const int g = nonzero ? std::max(0, r.exp10 + 1) : 0;  // digits before the point
  const long need = g + (negative ? 1 : 0);
  const auto digit_at = [&](int weight) {  // digit at 10^weight of the rounded value
    const int k = r.exp10 - weight;
    return nonzero && k >= 0 && k < kDigits ? r.d[k] : '0';
  };

  if (need - places > kMostOverflowShown) {
    // Exponent form: one place is kept for the sign.
    int m = places - 1;
    if (m + decimals == 0) m = 1;
    Digits16 e = exact;
    round_half_up(e, m + decimals);  // nonzero: g >= 5 here
    const int x = e.exp10 - (m - 1);
    out += '%';
    out += negative ? '-' : ' ';
    const auto digit = [&](int k) { return k < kDigits ? e.d[k] : '0'; };
    for (int k = 0; k < m; ++k) out += digit(k);
    if (point) out += '.';
    for (int k = m; k < m + decimals; ++k) out += digit(k);
    char buf[8];
    buf[0] = exponent_letter(kind);
    char* end = put_exponent(buf + 1, x);
    out.append(buf, static_cast<std::size_t>(end - buf));
    return;
  }
  if (need > places) {
    out += '%';
  } else if (need < places) {
    // A 0 before the point takes one of the blanks.
    out.append(static_cast<std::size_t>(places - need - (g == 0 ? 1 : 0)), ' ');
  }
  if (negative) out += '-';
  if (need < places && g == 0) out += '0';
  for (int w = g - 1; w >= 0; --w) out += digit_at(w);
  if (point) out += '.';
  for (int j = 1; j <= decimals; ++j) out += digit_at(-j);
}

}  // namespace

namespace {

// The fixed or exponent form of D (n digits, d[0..n-1]) times 10^e, where
// the magnitude's leading digit stands at 10^exp10.
char* lay_out_digits(char* p, const char* d, int n, int exp10, int precision, NumberKind kind) {
  const int e = exp10 - (n - 1);  // magnitude = D * 10^e
  if (std::abs(e) > precision || n + e > precision) {
    *p++ = d[0];
    if (n > 1) {
      *p++ = '.';
      p = std::copy(d + 1, d + n, p);
    }
    *p++ = exponent_letter(kind);
    return put_exponent(p, exp10);
  }
  if (n + e <= 0) {
    *p++ = '.';
    p = std::fill_n(p, -(n + e), '0');
    return std::copy(d, d + n, p);
  }
  if (e >= 0) {
    p = std::copy(d, d + n, p);
    return std::fill_n(p, e, '0');
  }
  p = std::copy(d, d + n + e, p);
  *p++ = '.';
  return std::copy(d + n + e, d + n, p);
}

// The free format of value into p (at most kLongestFreeNumber characters);
// returns the end.
char* write_free(char* p, double value, NumberKind kind, bool allow_fast) {
  if (std::isnan(value)) return std::copy_n(" NaN ", 5, p);
  if (std::isinf(value)) return std::copy_n(value < 0 ? "-Inf " : " Inf ", 5, p);
  *p++ = value < 0 ? '-' : ' ';  // a negative zero gets the blank
  std::uint32_t seven = 0;
  int exp10 = 0;
  if (value == 0) {
    *p++ = '0';
  } else if (kind == NumberKind::single && allow_fast && holds_a_float(std::fabs(value)) &&
             seven_digits_fast(static_cast<float>(std::fabs(value)), seven, exp10)) {
    int n = kSingleDigits;  // trailing zeros dropped
    while (n > 1 && seven % 10 == 0) {
      seven /= 10;
      --n;
    }
    char d[kSingleDigits];
    for (int k = n - 1; k >= 0; --k) {
      d[k] = static_cast<char>('0' + seven % 10);
      seven /= 10;
    }
    p = lay_out_digits(p, d, n, exp10, kSingleDigits, kind);
  } else {
    const bool single = kind == NumberKind::single;
    const int precision = single ? kSingleDigits : kDigits;
    Digits16 x = digits16(std::fabs(value));
    if (single) round_half_up(x, precision);
    int n = kDigits;
    while (n > 1 && x.d[n - 1] == '0') --n;
    p = lay_out_digits(p, x.d, n, x.exp10, precision, kind);
  }
  *p++ = ' ';
  return p;
}

}  // namespace

void append_free(std::string& out, double value, NumberKind kind) {
  char buf[kLongestFreeNumber];
  out.append(buf, static_cast<std::size_t>(write_free(buf, value, kind, true) - buf));
}

void append_number_items(std::string& out, const float* values, std::int64_t count,
                         std::string_view end) {
  char buf[kLongestFreeNumber + 2];
  const bool fits = end.size() <= 2;
  for (std::int64_t i = 0; i < count; ++i) {
    char* p = write_free(buf, values[i], NumberKind::single, true);
    if (fits) {
      p = std::copy(end.begin(), end.end(), p);
      out.append(buf, static_cast<std::size_t>(p - buf));
    } else {
      out.append(buf, static_cast<std::size_t>(p - buf));
      out.append(end);
    }
  }
}

std::string format_free_by_16_digits(double value, NumberKind kind) {
  char buf[kLongestFreeNumber];
  return std::string(buf, static_cast<std::size_t>(write_free(buf, value, kind, false) - buf));
}

std::string format_free(double value, NumberKind kind) {
  std::string out;
  append_free(out, value, kind);
  return out;
}

void append_field(std::string& out, double value, int int_places, int dec_places, NumberKind kind) {
  append_field_impl(out, value, int_places, dec_places, true, kind);
}

std::string format_field(double value, int int_places, int dec_places, NumberKind kind) {
  std::string out;
  append_field(out, value, int_places, dec_places, kind);
  return out;
}

void append_template(std::string& out, std::string_view template_text,
                     std::span<const double> values, NumberKind kind) {
  if (!find_field(template_text, 0)) {
    // Without a field the template could never take a value: print it once.
    out += template_text;
    return;
  }
  std::size_t pos = 0;
  std::size_t next_value = 0;
  for (;;) {
    const auto field = find_field(template_text, pos);
    if (!field) {
      out += template_text.substr(pos);
      if (next_value == values.size()) return;
      pos = 0;  // values remain: the template again from its beginning
      continue;
    }
    out += template_text.substr(pos, field->begin - pos);
    if (next_value == values.size()) return;
    append_field_impl(out, values[next_value++], field->int_places, field->dec_places, field->point,
                      kind);
    pos = field->end;
  }
}

std::string format_template(std::string_view template_text, std::span<const double> values,
                            NumberKind kind) {
  std::string out;
  append_template(out, template_text, values, kind);
  return out;
}

}  // namespace wb
