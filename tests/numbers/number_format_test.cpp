// Free number format and "#.#" templates: exact texts.
#include "numbers/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace wb {
namespace {

// The tests compare whole strings, blanks and signs included, for free format, fixed fields and
// templates, in single and double precision. Most are value-parameterized: a fixture's one test
// body runs for each row of the tables instantiated for it, so a new case is a new row. The last
// two tests hold format_free for single values against format_free_by_16_digits, which serves as
// the reference for the shorter way.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The text holds the place before the number, a blank or the minus sign, and the blank that
// follows it.
struct FreeCase {
  double value;
  const char* text;
};

// GoogleTest finds this by argument-dependent lookup and prints the value with a failing case, in
// place of the bytes of the struct.
void PrintTo(const FreeCase& c, std::ostream* os) { *os << c.value; }

// Single values are rounded to float first, as every caller holds them.
class FreeSingle : public ::testing::TestWithParam<FreeCase> {};
TEST_P(FreeSingle, Text) {
  const double v = static_cast<float>(GetParam().value);
  EXPECT_EQ(format_free(v, NumberKind::single), GetParam().text) << GetParam().value;
}
// Single values show at most seven digits. 12345678 needs eight places before the point and turns
// to an exponent, as does 1.5E-7, which would need eight places after it.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeSingle,
    ::testing::Values(FreeCase{0, " 0 "}, FreeCase{0.5, " .5 "}, FreeCase{-3, "-3 "},
                      FreeCase{-0.25, "-.25 "}, FreeCase{100, " 100 "},
                      FreeCase{12345678, " 1.234568E+07 "}, FreeCase{10000000, " 1E+07 "},
                      FreeCase{1.0 / 3, " .3333333 "}, FreeCase{1E-7, " .0000001 "},
                      FreeCase{1.5E-7, " 1.5E-07 "},
                      // 1E-8 and 1E38 as floats are 9.99999994E-09 and
                      // 9.99999968E+37: the 7-digit rounding carries.
                      FreeCase{1E-8, " 1E-08 "}, FreeCase{1E38, " 1E+38 "}));
// In the notes n is the number of digits left after rounding and e the power of ten of the last
// one. Plain notation holds while n + e is at most 7 and e is at least -7. 12345670 has the digits
// 1234567 and e = 1, so n + e = 8 and the exponent form is used; 9999999 has 7 + 0 and stays
// plain.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FreeSingle,
    ::testing::Values(FreeCase{-0.0, " 0 "}, FreeCase{16777216, " 1.677722E+07 "},
                      FreeCase{9999999, " 9999999 "},
                      FreeCase{9999999.5, " 1E+07 "},      // the float is 10000000
                      FreeCase{0.99999995, " .9999999 "},  // the float is .999999940395...
                      FreeCase{0.01, " .01 "},             // .00999999977648...: carry
                      FreeCase{1E-6, " .000001 "},         // 9.99999997E-07: carry
                      FreeCase{0.50390625, " .5039063 "},  // exact tie: the decimal rounds up
                      FreeCase{-1234.5, "-1234.5 "}, FreeCase{1234567, " 1234567 "},
                      FreeCase{12345670, " 1.234567E+07 "},    // n + e = 8
                      FreeCase{0.1234567, " .1234567 "},       // e = -7
                      FreeCase{0.01234567, " 1.234567E-02 "},  // e = -8
                      FreeCase{FLT_MAX, " 3.402823E+38 "}, FreeCase{1.4E-45, " 1.401298E-45 "},
                      FreeCase{kInf, " Inf "}, FreeCase{-kInf, "-Inf "}, FreeCase{kNaN, " NaN "},
                      FreeCase{-kNaN, " NaN "}));

class FreeDouble : public ::testing::TestWithParam<FreeCase> {};
TEST_P(FreeDouble, Text) {
  EXPECT_EQ(format_free(GetParam().value, NumberKind::double_precision), GetParam().text)
      << GetParam().value;
}
// The same values as for single, now with sixteen digits and the letter D: 12345678 and 1.5E-7
// stay plain here.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeDouble,
    ::testing::Values(FreeCase{0, " 0 "}, FreeCase{0.5, " .5 "}, FreeCase{-3, "-3 "},
                      FreeCase{-0.25, "-.25 "}, FreeCase{100, " 100 "},
                      FreeCase{12345678, " 12345678 "}, FreeCase{10000000, " 10000000 "},
                      FreeCase{1.0 / 3, " .3333333333333333 "}, FreeCase{1E-7, " .0000001 "},
                      FreeCase{1.5E-7, " .00000015 "}, FreeCase{1E-8, " .00000001 "},
                      FreeCase{1E38, " 1D+38 "}));
// The limits move from 7 to 16: 1E15 fills sixteen places and is plain, 1E16 needs seventeen;
// 1E-16 is plain, 1E-17 is not. DBL_MAX shows its digits rounded to sixteen.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FreeDouble,
    ::testing::Values(FreeCase{-0.0, " 0 "}, FreeCase{0.1, " .1 "},
                      FreeCase{1E15, " 1000000000000000 "}, FreeCase{1E16, " 1D+16 "},
                      FreeCase{1E-16, " .0000000000000001 "}, FreeCase{1E-17, " 1D-17 "},
                      FreeCase{0.99999995, " .99999995 "}, FreeCase{1E100, " 1D+100 "},
                      FreeCase{DBL_MAX, " 1.797693134862316D+308 "},
                      FreeCase{-5E-324, "-4.940656458412465D-324 "}, FreeCase{kInf, " Inf "},
                      FreeCase{-kInf, "-Inf "}, FreeCase{kNaN, " NaN "}));

// Room for a single value's text is reserved by this bound: no float's
// text is longer, the negative ones with two-digit exponents are as long.
TEST(FreeSingle, NoTextLongerThanTheBound) {
  // Kept so that the end of the test can also demand that the bound is reached, not merely
  // respected.
  std::size_t longest = 0;
  // From the smallest subnormal, 2^-149, to the highest binary exponent of a float, so both ends
  // of the range are covered.
  for (int exponent = -149; exponent <= 127; ++exponent) {
    // A short mantissa, two others, and the largest one below 2, which with exponent 127 gives
    // FLT_MAX.
    for (float mantissa : {1.0f, 1.2345678f, 1.5f, std::nextafter(2.0f, 0.0f)}) {
      const float value = std::ldexp(-mantissa, exponent);
      if (!std::isfinite(value) || value == 0) continue;
      const std::size_t length = format_free(value, NumberKind::single).size();
      EXPECT_LE(length, kLongestFreeSingle) << value;
      longest = std::max(longest, length);
    }
  }
  // Infinity and NaN do not arise in the loop above, and their words must fit the same room.
  for (double value :
       {-kInf, kNaN, static_cast<double>(-FLT_MAX), static_cast<double>(-FLT_TRUE_MIN)})
    EXPECT_LE(format_free(value, NumberKind::single).size(), kLongestFreeSingle) << value;
  // A sign, eight characters of mantissa, four of exponent and the closing blank make 14. A bound
  // set too high fails here just as one set too low fails above.
  EXPECT_EQ(longest, kLongestFreeSingle);
}

// Nothing is added between the numbers: the blank that closes " 5 " is what separates it from
// "-2.5 ".
TEST(AppendFree, AppendsToWhatIsThere) {
  std::string out = "x";
  append_free(out, 5, NumberKind::single);
  append_free(out, -2.5, NumberKind::single);
  EXPECT_EQ(out, "x 5 -2.5 ");
}

// Both texts come from the same value, so a row can fit the wide field and overflow the narrow
// one, as 1234.5678 does.
struct FieldCase {
  double value;
  const char* wide;    // "####.###"
  const char* narrow;  // "###.##"
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.value; }

class FieldDouble : public ::testing::TestWithParam<FieldCase> {};
// The two counts are the places before and after the point. The sign takes one of the places
// before it, so -999.4 fits four places but not three.
TEST_P(FieldDouble, Text) {
  const auto& c = GetParam();
  EXPECT_EQ(format_field(c.value, 4, 3, NumberKind::double_precision), c.wide) << c.value;
  EXPECT_EQ(format_field(c.value, 3, 2, NumberKind::double_precision), c.narrow) << c.value;
}
// A number too large for its field is not cut: it gets a "%" in front and takes the room it needs.
// Far beyond the field it turns to an exponent, with the mantissa filling the places before the
// point: 123456789 in "####.###" is "% 123.457D+06".
INSTANTIATE_TEST_SUITE_P(Table, FieldDouble,
                         ::testing::Values(FieldCase{0, "   0.000", "  0.00"},
                                           FieldCase{0.5, "   0.500", "  0.50"},
                                           FieldCase{3.14159, "   3.142", "  3.14"},
                                           FieldCase{-3.14159, "  -3.142", " -3.14"},
                                           FieldCase{0.9996, "   1.000", "  1.00"},
                                           FieldCase{1234.5678, "1234.568", "%1234.57"},
                                           FieldCase{9999.9996, "%10000.000", "%10000.00"},
                                           FieldCase{-1234.5, "%-1234.500", "%-1234.50"},
                                           FieldCase{123456789, "% 123.457D+06", "% 12.35D+07"}));
INSTANTIATE_TEST_SUITE_P(
    Boundaries, FieldDouble,
    ::testing::Values(
        FieldCase{-0.0, "   0.000", "  0.00"},
        FieldCase{-0.0001, "  -0.000", " -0.00"},  // the sign stays on a rounded 0
        FieldCase{2.675, "   2.675", "  2.68"},    // binary 2.67499999...: decimal rounding
        FieldCase{0.0005, "   0.001", "  0.00"}, FieldCase{0.00049, "   0.000", "  0.00"},
        // 9999.9995 is 9999.99949999...: its 16 digits end in 5, which rounds up.
        FieldCase{9999.9995, "%10000.000", "%10000.00"}, FieldCase{-999.4, "-999.400", "%-999.40"},
        FieldCase{-999.9996, "%-1000.000", "%-1000.00"},
        FieldCase{12345.678, "%12345.678", "%12345.68"},
        FieldCase{99999999, "%99999999.000", "% 10.00D+07"},  // need - I = 4 and 5
        FieldCase{100000000, "% 100.000D+06", "% 10.00D+07"},
        FieldCase{-9999999, "%-9999999.000", "%-10.00D+06"},
        FieldCase{-10000000, "%-100.000D+05", "%-10.00D+06"},
        FieldCase{-12345678, "%-123.457D+05", "%-12.35D+06"},
        FieldCase{999999999, "% 100.000D+07", "% 10.00D+08"},  // carry in the mantissa
        FieldCase{99999999.996, "%99999999.996", "% 10.00D+07"},
        FieldCase{1E300, "% 100.000D+298", "% 10.00D+299"},
        FieldCase{DBL_MAX, "% 179.769D+306", "% 17.98D+307"}, FieldCase{kInf, "     Inf", "   Inf"},
        FieldCase{-kInf, "    -Inf", "  -Inf"}, FieldCase{kNaN, "     NaN", "   NaN"},
        FieldCase{-kNaN, "     NaN", "   NaN"}));

TEST(FieldSingle, ExponentLetterE) {
  EXPECT_EQ(format_field(123456789.0f, 4, 3, NumberKind::single), "% 123.457E+06");
  // The float is a little below 1E38, so its mantissa rounds up to 1000 and is carried to 100.000
  // with the exponent raised from 35 to 36.
  EXPECT_EQ(format_field(1E38f, 4, 3, NumberKind::single), "% 100.000E+36");
  // The 16 digits of the widened float: 2.675f is 2.67499995231628...
  EXPECT_EQ(format_field(static_cast<float>(2.675), 3, 2, NumberKind::single), "  2.67");
  EXPECT_EQ(format_field(3.14159f, 4, 3, NumberKind::single), "   3.142");
}

struct TemplateCase {
  const char* tmpl;
  // Used in order, one for each field met.
  std::vector<double> values;
  const char* text;
};

// Shows the template and the number of values, enough to find the row in the table.
void PrintTo(const TemplateCase& c, std::ostream* os) {
  *os << '"' << c.tmpl << "\" with " << c.values.size() << " values";
}

class Template : public ::testing::TestWithParam<TemplateCase> {};
TEST_P(Template, Text) {
  const auto& c = GetParam();
  EXPECT_EQ(format_template(c.tmpl, c.values, NumberKind::double_precision), c.text);
}
// Output stops at the first field that has no value left, but text before that field is still
// written: three values in "###.##,###.##" end with "3.00,". With no values at all, "####.###"
// gives nothing. A template without a field is written once and its values are dropped, since
// using it again would never consume one.
INSTANTIATE_TEST_SUITE_P(
    Cases, Template,
    ::testing::Values(TemplateCase{"####.###", {2}, "   2.000"},
                      TemplateCase{" -OO  ,###.##", {3.14159}, " -OO  ,  3.14"},
                      TemplateCase{"###.##, +OO  ", {2.5}, "  2.50, +OO  "},
                      TemplateCase{"###.##,###.##", {1, -2}, "  1.00, -2.00"},
                      TemplateCase{"###.##,###.##", {12345.678, 2}, "%12345.68,  2.00"},
                      // Values left over use the template again from its beginning.
                      TemplateCase{"###.##, +OO  ", {1, 2}, "  1.00, +OO    2.00, +OO  "},
                      TemplateCase{"###.##,###.##", {1, 2, 3}, "  1.00,  2.00  3.00,"},
                      TemplateCase{" -OO  ,###.##", {kNaN}, " -OO  ,   NaN"},
                      TemplateCase{"####.###", {}, ""},
                      TemplateCase{"no field", {1, 2}, "no field"},
                      TemplateCase{"a##b#.c", {12, 3}, "a12b3.c"}));

TEST(Template, SingleKindUsesE) {
  const double v[] = {123456789};
  EXPECT_EQ(format_template(" -OO  ,###.##", v, NumberKind::single), " -OO  ,% 12.35E+07");
}

}  // namespace
}  // namespace wb

// Here the value goes to format_free as the double it is, without the rounding to float that
// FreeSingle does first.
struct FreeCaseText {
  double value;
  const char* text;
};

// The shortcut for single values must print exactly what the 16-digit
// string gives: random bit patterns over every exponent, values at and next
// to the halfway points of the seventh digit, and powers of ten.
TEST(FreeFormatShortcut, AgreesWithThe16DigitString) {
  // The fixed seed repeats the same values from run to run, so a failure can be found again.
  std::mt19937 engine(4242);
  std::uniform_int_distribution<std::uint32_t> bits;
  // ASSERT_EQ leaves just this lambda, so the loops below go on after a mismatch. The hexfloat
  // output gives the exact float, which a rounded decimal might not.
  auto check = [](float v) {
    ASSERT_EQ(wb::format_free(v, wb::NumberKind::single),
              wb::format_free_by_16_digits(v, wb::NumberKind::single))
        << std::hexfloat << v;
  };
  for (int i = 0; i < 2000000; ++i) {
    std::uint32_t b = bits(engine);
    float v;
    // Copying the bits makes every pattern reachable, subnormals included; drawing a random number
    // from a range would seldom give very small ones.
    std::memcpy(&v, &b, sizeof v);
    if (std::isfinite(v)) check(v);
  }
  // The ends of the normal range with their inner and outer neighbours: the value just below
  // FLT_MIN is the largest subnormal.
  for (float v : {FLT_MAX, std::nextafter(FLT_MAX, 0.0f), FLT_MIN, std::nextafter(FLT_MIN, 0.0f),
                  std::numeric_limits<float>::denorm_min()})
    check(v);
  for (int e = -45; e <= 38; ++e) {
    // Most leads sit at or beside a half in the seventh decimal place, where one digit more or
    // less changes the text; 9.9999995 also tests the carry into a new power of ten.
    for (double lead : {1.0, 1.0000005, 1.2345675, 9.9999995, 9.9999996, 5.0000005, 1.0000004999}) {
      const float v = static_cast<float>(lead * std::pow(10.0, e));
      check(v);
      // Rounding to float moves the value off the decimal half, so the floats on either side are
      // checked too.
      check(std::nextafter(v, 0.0f));
      check(std::nextafter(v, INFINITY));
    }
  }
}

// A double that is no float, given as a single value, prints what the
// 16-digit path gives: beyond single precision (the shortcut must not scale
// it out of its table), and within it, where rounding to a float first
// would move the seventh digit (1.23456749 is 1.2345675 as a float).
TEST(FreeFormatShortcut, DoublesThatAreNoFloatTakeThe16DigitPath) {
  const FreeCaseText cases[] = {
      {1.7976931348623157e308, " 1.797693E+308 "},
      {1e39, " 1E+39 "},
      {1.23456749, " 1.234567 "},
      {-1.23456749, "-1.234567 "},
      {0.1, " .1 "},
      {9.99999949e-5, " 9.999999E-05 "},
      {5e-46, " 5E-46 "},  // below the smallest float
  };
  // The fixed text catches an error that both ways share; the comparison with the 16-digit way
  // ties the two together.
  for (const FreeCaseText& c : cases) {
    EXPECT_EQ(wb::format_free(c.value, wb::NumberKind::single), c.text) << c.value;
    EXPECT_EQ(wb::format_free(c.value, wb::NumberKind::single),
              wb::format_free_by_16_digits(c.value, wb::NumberKind::single))
        << c.value;
  }
}
