#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "numbers/number_kind.h"

namespace wb {

// The free number format: sign position ("-" or a blank), the digits in
// fixed or exponent form (7 significant digits for single, 16 for double,
// exponent letter E or D), and one trailing blank. Inf, -Inf and NaN print
// as " Inf ", "-Inf ", " NaN ". A single-kind value is taken as it is: a
// double that is no float is rounded to seven digits from its own decimal.
std::string format_free(double value, NumberKind kind);

// The most characters the free format of one value takes (the longest is
// 24, "-1.234567890123456D+308 "), with room to spare.
inline constexpr std::size_t kLongestFreeNumber = 48;
// The most a single value takes, exactly: "-1.234567E-38 ".
inline constexpr std::size_t kLongestFreeSingle = 14;

// Appends the free format of value to out; the fast path for number lines.
void append_free(std::string& out, double value, NumberKind kind);
// The same, always by way of the 16-digit string: what the fast path of
// single values must agree with.
std::string format_free_by_16_digits(double value, NumberKind kind);
// Appends the free single-precision format of each value, each ended by
// `end` ('\n', which no free number holds, gives the items of number
// lines; CR LF, a number file's lines themselves).
void append_number_items(std::string& out, const float* values, std::int64_t count,
                         std::string_view end = "\n");

// One numeric field of int_places "#" before the point and dec_places after
// it, with the overflow rules ("%" prefix, exponent form); non-finite values
// right-aligned in the field's width.
std::string format_field(double value, int int_places, int dec_places, NumberKind kind);
// Appends format_field's text to out.
void append_field(std::string& out, double value, int int_places, int dec_places, NumberKind kind);

// A whole template statement: literals printed as they stand, values placed
// in the "#.#" fields in order, the template used again while values remain.
std::string format_template(std::string_view template_text, std::span<const double> values,
                            NumberKind kind);
// Appends format_template's text to out. A template without any field is
// printed once, whatever the values.
void append_template(std::string& out, std::string_view template_text,
                     std::span<const double> values, NumberKind kind);

}  // namespace wb
