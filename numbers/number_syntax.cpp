// Number and text syntax of keyboard answers and number-file items.
//
// A number is read with every blank, tab, carriage return and line feed
// ignored wherever it stands ("1 e 5" is 100000): an optional sign, digits
// with at most one point, an optional exponent (E, D in either case, an
// optional sign and digits; a letter without digits is exponent 0), an
// optional type character # ! % &. Or "&H" hexadecimal / "&O" octal digits,
// the plain unsigned value. At most 18 significant digits count; the rest
// are cut. The decimal is rounded once, correctly, to double (from_chars on
// a canonical "digits e exponent" string, so no locale is involved), and
// then to single where the number is single.
//
// An answer must be a number as a whole; a file item gives the value of its
// longest beginning that forms a number.
#include "numbers/number_syntax.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numbers/whole_numbers.h"

namespace wb {
namespace {

constexpr int kMaxSignificant = 18;
// Point positions and exponents saturate here: far beyond any double, far
// from overflowing their sum.
constexpr long long kExponentClamp = 100'000'000'000'000'000LL;
// Decimal magnitudes (value below 10^E) outside these are certainly beyond
// the double range or certainly round to zero.
constexpr long long kAboveDoubleRange = 310;
constexpr long long kBelowDoubleRange = -330;
// Significant radix digits that can still lie in the double range:
// 256 hexadecimal or 342 octal digits give at most 1024 or 1026 bits.
constexpr int kMaxHexDigits = 256;
constexpr int kMaxOctalDigits = 342;

bool ignorable(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_type_char(int c) { return c == '#' || c == '!' || c == '%' || c == '&'; }

// Reads a text with blanks, tabs, carriage returns and line feeds skipped.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  // The next significant character, or -1 at the end.
  int peek() {
    while (pos_ < text_.size() && ignorable(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1;
  }
  void advance() { ++pos_; }
  bool at_end() { return peek() < 0; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct Parsed {
  bool digits = false;  // the mantissa (or the radix number) has a digit
  bool overflow = false;
  double value = 0;
};

long long saturating_add(long long a, long long b) {
  const long long s = a + b;  // both within +-2*kExponentClamp: no overflow
  return s > kExponentClamp ? kExponentClamp : s < -kExponentClamp ? -kExponentClamp : s;
}

// 0.sig * 10^exp10, sig being `len` (1..18) significant digits.
Parsed decimal_value(const char* sig, int len, long long exp10) {
  Parsed p;
  p.digits = true;
  if (exp10 > kAboveDoubleRange) {
    p.overflow = true;
    return p;
  }
  if (exp10 < kBelowDoubleRange) return p;
  // "ddd...e-nnn": 18 digits, 'e', sign, at most 3 exponent digits.
  char buf[kMaxSignificant + 8];
  char* end = std::copy(sig, sig + len, buf);
  *end++ = 'e';
  end = std::to_chars(end, buf + sizeof buf, exp10 - len).ptr;
  double v = 0;
  const auto res = std::from_chars(buf, end, v);
  if (res.ec == std::errc::result_out_of_range) {
    p.overflow = exp10 > 0;  // else it underflowed to zero
    v = 0;
  }
  p.value = v;
  return p;
}

// Sign, mantissa and, when the mantissa has a digit, exponent and type
// character; the reader stops after the longest such beginning.
Parsed read_decimal(Reader& r) {
  bool negative = false;
  if (r.peek() == '+' || r.peek() == '-') {
    negative = r.peek() == '-';
    r.advance();
  }
  char sig[kMaxSignificant];
  int len = 0;
  long long point = 0;  // the value is 0.sig * 10^point
  bool any_digit = false;
  bool seen_point = false;
  for (;;) {
    const int c = r.peek();
    if (is_digit(c)) {
      any_digit = true;
      if (len == 0 && c == '0') {
        if (seen_point) point = saturating_add(point, -1);
      } else {
        if (len < kMaxSignificant) sig[len++] = static_cast<char>(c);
        if (!seen_point) point = saturating_add(point, 1);
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
    r.advance();
  }
  if (!any_digit) return {};

  long long exponent = 0;
  const int letter = r.peek();
  if (letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd') {
    r.advance();
    bool exponent_negative = false;
    if (r.peek() == '+' || r.peek() == '-') {
      exponent_negative = r.peek() == '-';
      r.advance();
    }
    while (is_digit(r.peek())) {
      if (exponent < kExponentClamp / 10) exponent = exponent * 10 + (r.peek() - '0');
      r.advance();
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (is_type_char(r.peek())) r.advance();

  if (len == 0) return {true, false, 0};  // +0 whatever the sign
  Parsed p = decimal_value(sig, len, saturating_add(point, exponent));
  if (negative) p.value = -p.value;
  return p;
}

int radix_digit(int c, bool hex) {
  if (c >= '0' && c <= (hex ? '9' : '7')) return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// After the "&": H and hexadecimal digits or O and octal digits, then an
// optional type character.
Parsed read_radix(Reader& r) {
  const int letter = r.peek();
  const bool hex = letter == 'H' || letter == 'h';
  if (!hex && letter != 'O' && letter != 'o') return {};
  r.advance();
  const int cap = hex ? kMaxHexDigits : kMaxOctalDigits;
  char digits[kMaxOctalDigits];  // significant digits, values 0..15
  int len = 0;
  Parsed p;
  for (int d; (d = radix_digit(r.peek(), hex)) >= 0; r.advance()) {
    p.digits = true;
    if (len == 0 && d == 0) continue;
    if (len < cap) {
      digits[len++] = static_cast<char>(d);
    } else {
      p.overflow = true;
    }
  }
  if (!p.digits) return p;
  if (is_type_char(r.peek())) r.advance();
  if (p.overflow || len == 0) return p;

  // As hexadecimal text for from_chars; octal digits go four at a time
  // (12 bits) into three hexadecimal digits.
  static constexpr char kHex[] = "0123456789abcdef";
  char text[kMaxHexDigits + 4];
  int n = 0;
  if (hex) {
    for (int i = 0; i < len; ++i) text[n++] = kHex[static_cast<int>(digits[i])];
  } else {
    int i = -((4 - len % 4) % 4);  // leading zero digits to fill the first group
    for (; i < len; i += 4) {
      int bits = 0;
      for (int k = i; k < i + 4; ++k) bits = bits * 8 + (k >= 0 ? digits[k] : 0);
      text[n++] = kHex[bits >> 8];
      text[n++] = kHex[(bits >> 4) & 15];
      text[n++] = kHex[bits & 15];
    }
  }
  double v = 0;
  const auto res = std::from_chars(text, text + n, v, std::chars_format::hex);
  if (res.ec == std::errc::result_out_of_range) {
    p.overflow = true;
  } else {
    p.value = v;
  }
  return p;
}

// The number at the reader: a radix number after "&", else a decimal.
Parsed read_number(Reader& r) {
  if (r.peek() == '&') {
    r.advance();
    return read_radix(r);
  }
  return read_decimal(r);
}

}  // namespace

NumberAnswer parse_number_answer(std::string_view answer, NumberKind kind) {
  Reader r(answer);
  const bool radix = r.peek() == '&';
  const Parsed p = read_number(r);
  // Without a digit only a lone sign or point (or nothing) is the number 0.
  if (!r.at_end() || (radix && !p.digits)) return {AnswerStatus::refused, 0};
  if (p.overflow) return {AnswerStatus::overflow, 0};
  double v = p.value;
  if (kind == NumberKind::single) {
    if (std::fabs(v) > static_cast<double>(FLT_MAX)) return {AnswerStatus::overflow, 0};
    v = static_cast<float>(v);
  }
  if (v == 0) v = 0;  // +0 whatever the sign
  return {AnswerStatus::accepted, v};
}

WholeAnswer parse_whole_answer(std::string_view answer) {
  const NumberAnswer n = parse_number_answer(answer, NumberKind::double_precision);
  if (n.status != AnswerStatus::accepted) return {n.status, 0};
  const std::int64_t rounded = round_half_even(n.value, INT64_MAX);
  if (rounded < -32768 || rounded > 32767) return {AnswerStatus::overflow, 0};
  return {AnswerStatus::accepted, static_cast<std::int16_t>(rounded)};
}

TextAnswer parse_text_answer(std::string_view answer) {
  std::size_t i = 0;
  while (i < answer.size() && (answer[i] == ' ' || answer[i] == '\t' || answer[i] == '\n')) ++i;
  answer.remove_prefix(i);
  if (!answer.empty() && answer.front() == '"') {
    answer.remove_prefix(1);
    const std::size_t close = answer.find('"');
    if (close == std::string_view::npos) return {true, std::string(answer)};  // to end of line
    for (std::size_t k = close + 1; k < answer.size(); ++k) {
      if (answer[k] != ' ' && answer[k] != '\t') return {false, {}};
    }
    return {true, std::string(answer.substr(0, close))};
  }
  if (answer.find(',') != std::string_view::npos) return {false, {}};
  const std::size_t last = answer.find_last_not_of(' ');
  return {true, std::string(answer.substr(0, last == std::string_view::npos ? 0 : last + 1))};
}

namespace {

// Whether the item, blanks and line ends aside, is `word` in any case.
bool is_word(std::string_view item, std::string_view word) {
  std::size_t k = 0;
  for (const char c : item) {
    if (ignorable(c)) continue;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (k == word.size() || lower != word[k]) return false;
    ++k;
  }
  return k == word.size();
}

}  // namespace

FileItemValue parse_file_item(std::string_view item) {
  if (is_word(item, "inf") || is_word(item, "+inf"))
    return {false, std::numeric_limits<float>::infinity()};
  if (is_word(item, "-inf")) return {false, -std::numeric_limits<float>::infinity()};
  if (is_word(item, "nan")) return {false, std::numeric_limits<float>::quiet_NaN()};
  Reader r(item);
  const Parsed p = read_number(r);  // the rest of the item is ignored
  if (p.overflow || std::fabs(p.value) > static_cast<double>(FLT_MAX)) return {true, 0};
  const float v = static_cast<float>(p.value);
  return {false, v == 0 ? 0.0f : v};
}

}  // namespace wb
