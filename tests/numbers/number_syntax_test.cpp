// Number, whole-number and text answers; number-file items.
#include "numbers/number_syntax.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace wb {
namespace {

using enum AnswerStatus;

// A case's input as a readable test name: control bytes escaped, long
// inputs cut.
std::string shown(std::string_view s) {
  // The quotes make blanks at either end of the input visible.
  std::string out = "\"";
  for (const char c : s.substr(0, 40)) {
    // Without the cast, bytes from 128 up would be negative where char is signed and be escaped as
    // control bytes.
    if (static_cast<unsigned char>(c) < 32) {
      // Control bytes other than tab, line feed and carriage return share one escape, so two
      // inputs may print alike.
      out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\x..";
    } else {
      out += c;
    }
  }
  // The dots stand inside the closing quote and mark an input of more than 40 bytes.
  return out + (s.size() > 40 ? "...\"" : "\"");
}

struct AnswerCase {
  // A string rather than a pointer, because one case holds a zero byte and others are put together
  // from long runs of digits.
  std::string answer;
  AnswerStatus status;
  double value;  // when accepted
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << shown(c.answer); }

// Shared by the double and the single fixture, which differ in the kind they pass. The value is
// compared when both the expected and the actual status are accepted, so a wrong status is
// reported once, without a second failure about a meaningless number.
void expect_answer(const AnswerCase& c, NumberKind kind) {
  const NumberAnswer a = parse_number_answer(c.answer, kind);
  EXPECT_EQ(a.status, c.status);
  if (c.status == accepted && a.status == accepted) {
    EXPECT_EQ(a.value, c.value);
    // The comparison above can't see this, since -0.0 equals 0.0. Answers such as "-", "-0" and
    // "-1e-400" must give a positive zero.
    EXPECT_FALSE(std::signbit(a.value) && a.value == 0) << "negative zero";
  }
}

class DoubleAnswer : public ::testing::TestWithParam<AnswerCase> {};
TEST_P(DoubleAnswer, Parses) { expect_answer(GetParam(), NumberKind::double_precision); }
// Blanks are dropped wherever they stand, so "1 000" is 1000. A missing part counts as zero: "",
// "-" and "." are 0, and "1e" is 1. One type sign may close the number. Hexadecimal and octal
// numbers are unsigned, so &HFFFF is 65535 and not -1; sixteen F are 2^64 - 1, which as a double
// is 2^64. An exponent too long for any integer type must still give 0 below the range, and 0 for
// a zero mantissa.
INSTANTIATE_TEST_SUITE_P(
    Accepted, DoubleAnswer,
    ::testing::Values(AnswerCase{"", accepted, 0}, AnswerCase{"-", accepted, 0},
                      AnswerCase{".", accepted, 0}, AnswerCase{"-.", accepted, 0},
                      AnswerCase{" 1 000 ", accepted, 1000}, AnswerCase{"1d3", accepted, 1000},
                      AnswerCase{"+.5e1", accepted, 5}, AnswerCase{"1 e 5", accepted, 100000},
                      AnswerCase{"- 5", accepted, -5}, AnswerCase{"\t12\n", accepted, 12},
                      AnswerCase{"1\r\n", accepted, 1}, AnswerCase{"12.", accepted, 12},
                      AnswerCase{"-.5", accepted, -0.5}, AnswerCase{"1e", accepted, 1},
                      AnswerCase{"1E+", accepted, 1}, AnswerCase{"2.5D-3", accepted, 0.0025},
                      AnswerCase{"0.1", accepted, 0.1}, AnswerCase{"1.5#", accepted, 1.5},
                      AnswerCase{"7!", accepted, 7}, AnswerCase{"7%", accepted, 7},
                      AnswerCase{"7&", accepted, 7}, AnswerCase{"1e5!", accepted, 1e5},
                      AnswerCase{"-0", accepted, 0}, AnswerCase{"-0.0e7", accepted, 0},
                      AnswerCase{"&H1F", accepted, 31}, AnswerCase{"&hff", accepted, 255},
                      AnswerCase{"&HFFFF", accepted, 65535}, AnswerCase{"&O17", accepted, 15},
                      AnswerCase{"&o777", accepted, 511}, AnswerCase{"&HFF%", accepted, 255},
                      AnswerCase{"&H000", accepted, 0},
                      AnswerCase{"&HFFFFFFFFFFFFFFFF", accepted, 18446744073709551615.0},
                      AnswerCase{"&O1777777777777777777777", accepted, 18446744073709551615.0},
                      AnswerCase{"0000000000000000000000001", accepted, 1},
                      AnswerCase{"0.000000000000000000001234", accepted, 1.234e-21},
                      // 2^60 + 129: cut to 18 digits it lies below the midpoint 2^60 + 128.
                      AnswerCase{"1152921504606847105", accepted, 1152921504606846976.0},
                      AnswerCase{"1e-400", accepted, 0}, AnswerCase{"-1e-400", accepted, 0},
                      AnswerCase{"1e-310", accepted, 1e-310},
                      AnswerCase{"1e-99999999999999999999999", accepted, 0},
                      AnswerCase{"0e99999999999999999999999", accepted, 0},
                      AnswerCase{"1.7976931348623157e308", accepted, DBL_MAX},
                      AnswerCase{"1E39", accepted, 1e39}));
// These mark where leniency ends. An exponent needs a digit before it, so "e5" is refused though
// "1e" is accepted; a type sign must come last and alone; "&" needs H or O and at least one digit
// that fits the base, and takes no sign before it. The words for infinity and NaN are no answers
// here, while FileItem reads them. The last case is built with its length, since a plain literal
// would end at the zero byte.
INSTANTIATE_TEST_SUITE_P(
    Refused, DoubleAnswer,
    ::testing::Values(AnswerCase{"abc", refused, 0}, AnswerCase{"1,5", refused, 0},
                      AnswerCase{"12 x", refused, 0}, AnswerCase{"1.5.5", refused, 0},
                      AnswerCase{"12abc", refused, 0}, AnswerCase{"5 apples", refused, 0},
                      AnswerCase{"e5", refused, 0}, AnswerCase{"d", refused, 0},
                      AnswerCase{".e5", refused, 0}, AnswerCase{"-e5", refused, 0},
                      AnswerCase{"%", refused, 0}, AnswerCase{"1!!", refused, 0},
                      AnswerCase{"1#5", refused, 0}, AnswerCase{"1e5e5", refused, 0},
                      AnswerCase{"1e5.5", refused, 0}, AnswerCase{"--5", refused, 0},
                      AnswerCase{"+-5", refused, 0}, AnswerCase{"&", refused, 0},
                      AnswerCase{"&H", refused, 0}, AnswerCase{"&12", refused, 0},
                      AnswerCase{"&HG", refused, 0}, AnswerCase{"&O8", refused, 0},
                      AnswerCase{"-&H1", refused, 0}, AnswerCase{"\"1\"", refused, 0},
                      AnswerCase{"Inf", refused, 0}, AnswerCase{"NaN", refused, 0},
                      AnswerCase{std::string("1\0", 2), refused, 0}));
// A number too large has a status of its own, apart from text that is no number. The two long
// cases are the smallest powers of two that no double holds: a 1 and 256 hexadecimal zeros are
// 16^256 = 2^1024, and a 2 and 341 octal zeros are 2 * 8^341 = 2^1024.
INSTANTIATE_TEST_SUITE_P(Overflow, DoubleAnswer,
                         ::testing::Values(AnswerCase{"1e309", overflow, 0},
                                           AnswerCase{"-1e309", overflow, 0},
                                           AnswerCase{"1.7976931348623159e308", overflow, 0},
                                           AnswerCase{"1e99999999999999999999999", overflow, 0},
                                           AnswerCase{"&H1" + std::string(256, '0'), overflow, 0},
                                           AnswerCase{"&O2" + std::string(341, '0'), overflow, 0}));

class SingleAnswer : public ::testing::TestWithParam<AnswerCase> {};
TEST_P(SingleAnswer, Parses) { expect_answer(GetParam(), NumberKind::single); }
// The value comes back as a double that holds a float, so 0.1 is compared with 0.1f widened. The
// range is judged before rounding: 3.4028235e38 lies closer to FLT_MAX than to the next step
// above, yet it exceeds FLT_MAX and is an overflow.
INSTANTIATE_TEST_SUITE_P(Cases, SingleAnswer,
                         ::testing::Values(AnswerCase{"0.1", accepted, static_cast<double>(0.1f)},
                                           AnswerCase{"3.4028234e38", accepted, FLT_MAX},
                                           // Decimal to double gives 1 + 2^-24 exactly, a tie that
                                           // goes to 1; rounded directly it would be 1 + 2^-23.
                                           AnswerCase{"1.00000005960464478", accepted, 1.0},
                                           AnswerCase{"-1e-50", accepted, 0},
                                           AnswerCase{"1E39", overflow, 0},
                                           AnswerCase{"3.4028235e38", overflow, 0},
                                           AnswerCase{"-1e39", overflow, 0},
                                           AnswerCase{"abc", refused, 0}));

TEST(NumberAnswer, LongAnswersKeepEighteenDigits) {
  // 400 ones scaled down: 0.111111111111111111 (18 ones) as a double.
  const std::string ones(400, '1');
  // The digits alone are about 1.1e399, more than a double can hold, so the exponent has to be
  // joined with the count of digits before any scaling.
  const auto a = parse_number_answer(ones + "e-400", NumberKind::double_precision);
  ASSERT_EQ(a.status, accepted);
  EXPECT_EQ(a.value, 0.111111111111111111);
  // A point, 500 zeros and a 5 are 5e-501, which is 0 as a double; with e502 the answer is 50.
  // Leading zeros must therefore not use up the eighteen digits, and again the exponents must be
  // added first.
  std::string tiny(501, '0');  // .000...05e502
  tiny[0] = '.';
  tiny += "5e502";
  const auto b = parse_number_answer(tiny, NumberKind::double_precision);
  ASSERT_EQ(b.status, accepted);
  EXPECT_EQ(b.value, 50);
}

struct WholeCase {
  const char* answer;
  AnswerStatus status;
  int value;
};

void PrintTo(const WholeCase& c, std::ostream* os) { *os << shown(c.answer); }

class WholeAnswerTest : public ::testing::TestWithParam<WholeCase> {};
// The text is parsed as a number first and then rounded, so the number syntax, hexadecimal
// included, holds here as well.
TEST_P(WholeAnswerTest, Parses) {
  const auto& c = GetParam();
  const WholeAnswer a = parse_whole_answer(c.answer);
  EXPECT_EQ(a.status, c.status) << c.answer;
  if (c.status == accepted) {
    EXPECT_EQ(a.value, c.value) << c.answer;
  }
}
// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The range from -32768 to 32767 is
// checked after rounding, which makes the two ends differ: -32768.5 rounds to -32768 and is
// accepted, 32767.5 rounds to 32768 and overflows. &HFFFF is 65535 and so too large, not -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeAnswerTest,
    ::testing::Values(WholeCase{"2.5", accepted, 2}, WholeCase{"3.5", accepted, 4},
                      WholeCase{"-2.5", accepted, -2}, WholeCase{"-3.5", accepted, -4},
                      WholeCase{"0.5", accepted, 0}, WholeCase{"1.5", accepted, 2},
                      WholeCase{"2.5000001", accepted, 3}, WholeCase{"", accepted, 0},
                      WholeCase{"32767", accepted, 32767}, WholeCase{"-32768", accepted, -32768},
                      WholeCase{"-32768.5", accepted, -32768}, WholeCase{"&H7FFF", accepted, 32767},
                      WholeCase{"32767.5", overflow, 0}, WholeCase{"32768", overflow, 0},
                      WholeCase{"-32769", overflow, 0}, WholeCase{"&HFFFF", overflow, 0},
                      WholeCase{"1e10", overflow, 0}, WholeCase{"1e400", overflow, 0},
                      WholeCase{"abc", refused, 0}, WholeCase{"1,5", refused, 0}));

struct TextCase {
  const char* answer;
  // This member hides the enumerator of the same name within the struct; text answers have no
  // overflow, so a bool is enough.
  bool accepted;
  const char* text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << shown(c.answer); }

class TextAnswerTest : public ::testing::TestWithParam<TextCase> {};
// The text is compared for accepted answers alone; a refused one has no text that counts.
TEST_P(TextAnswerTest, Parses) {
  const auto& c = GetParam();
  const TextAnswer a = parse_text_answer(c.answer);
  EXPECT_EQ(a.accepted, c.accepted) << c.answer;
  if (c.accepted) {
    EXPECT_EQ(a.text, c.text) << c.answer;
  }
}
// Outer blanks go, inner ones stay, and case is kept. A comma refuses the answer unless quotes
// enclose it, and quotes also keep the blanks within them. After the closing quote nothing but
// blanks may follow. If it is missing, the rest of the answer is the text, with its last blank. A
// quote that is not the first character is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextAnswerTest,
    ::testing::Values(TextCase{" y ", true, "y"}, TextCase{"Y", true, "Y"}, TextCase{"", true, ""},
                      TextCase{"\t\n y", true, "y"}, TextCase{"a  b  ", true, "a  b"},
                      TextCase{"y, n", false, ""}, TextCase{",", false, ""},
                      TextCase{"\"a, b \"", true, "a, b "}, TextCase{"  \"  q\"  ", true, "  q"},
                      TextCase{"\"\"", true, ""}, TextCase{"\"a\" x", false, ""},
                      TextCase{"\"a\",b", false, ""},
                      TextCase{"\"abc, d ", true, "abc, d "},  // no closing quote
                      TextCase{"x\"y\"", true, "x\"y\""}));

// There is no refused state: an item that is no number reads as 0, and overflow is the one failure
// reported.
struct ItemCase {
  std::string item;
  bool overflow;
  float value;
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << shown(c.item); }

class FileItem : public ::testing::TestWithParam<ItemCase> {};
TEST_P(FileItem, Reads) {
  const auto& c = GetParam();
  const FileItemValue v = parse_file_item(c.item);
  EXPECT_EQ(v.overflow, c.overflow);
  if (c.overflow) return;
  // NaN is unequal to itself, so the comparison below would fail on a correct result.
  if (std::isnan(c.value)) {
    EXPECT_TRUE(std::isnan(v.value));
  } else {
    EXPECT_EQ(v.value, c.value);
    // Tells -0 from 0, which compare equal: "-0" and "-1e-50" must both give the positive zero.
    EXPECT_EQ(std::signbit(v.value), std::signbit(c.value));
  }
}
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Reading stops at the first character that can't continue the number, and what came before
// counts: "12abc" is 12, "1d2x" is 100, "abc" is 0. Tabs and line feeds are skipped even between
// digits, so "1\n2" is 12. Inf and NaN are read in any case but as whole words: "Infinity" and
// "inf5" are 0. Inf may carry a sign, NaN may not. An item that spells infinity is a value, while
// one too large for a float is an overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileItem,
    ::testing::Values(
        ItemCase{"12abc", false, 12}, ItemCase{"abc", false, 0}, ItemCase{"", false, 0},
        ItemCase{"1.5.5", false, 1.5}, ItemCase{"e5", false, 0}, ItemCase{"-", false, 0},
        ItemCase{"1\t2", false, 12}, ItemCase{"1\n2", false, 12}, ItemCase{"\n5\n", false, 5},
        ItemCase{"12e", false, 12}, ItemCase{"1d2x", false, 100}, ItemCase{"5#7", false, 5},
        ItemCase{"0.1", false, 0.1f}, ItemCase{"1.00000005960464478", false, 1.0f},
        ItemCase{"&H10", false, 16}, ItemCase{"&Hzz", false, 0}, ItemCase{"&", false, 0},
        ItemCase{"-0", false, 0}, ItemCase{"-1e-50", false, 0}, ItemCase{"Inf", false, kInf},
        ItemCase{"+INF", false, kInf}, ItemCase{"-inf", false, -kInf}, ItemCase{"nAn", false, kNaN},
        ItemCase{"Inf\n", false, kInf}, ItemCase{"Infinity", false, 0}, ItemCase{"inf5", false, 0},
        ItemCase{"-nan", false, 0}, ItemCase{"+NaN", false, 0},
        ItemCase{"3.4028234e38", false, FLT_MAX}, ItemCase{"1e39", true, 0},
        ItemCase{"-3.4028235e38", true, 0}, ItemCase{"1e400", true, 0},
        ItemCase{"&H" + std::string(300, 'F'), true, 0}));

// Arbitrary bytes of any length: no crash, no undefined behaviour (the
// sanitizer build checks), accepted numbers finite.
TEST(NumberSyntax, ArbitraryBytes) {
  // The C++ standard fixes the numbers this engine gives for a seed, and they are used without a
  // distribution, so a failing input comes back on the next run.
  std::mt19937 gen(12345);
  const std::string alphabet = "0123456789+-.eEdD&HhOo#!%,\" \t\r\nxInfa\x1a\xff";
  for (int round = 0; round < 20000; ++round) {
    std::string s(gen() % 40, '\0');
    for (char& c : s) {
      // About one byte in four is arbitrary; the others come from characters the parsers know, so
      // that many inputs get past the first character and into exponents, bases and quotes.
      c = gen() % 4 == 0 ? static_cast<char>(gen()) : alphabet[gen() % alphabet.size()];
    }
    const auto a = parse_number_answer(s, NumberKind::single);
    if (a.status == accepted) {
      EXPECT_TRUE(std::isfinite(a.value)) << s;
    }
    // The results are dropped: these two calls have merely to return on any input.
    parse_whole_answer(s);
    parse_text_answer(s);
    const auto item = parse_file_item(s);
    if (item.overflow) {
      // An item that overflows carries the value 0, not infinity or a leftover number.
      EXPECT_EQ(item.value, 0.0f);
    }
  }
}

}  // namespace
}  // namespace wb
