// Number files round-trip: a float written as a number line reads back as
// the float its 7-significant-digit text denotes, and writing that float
// again gives the same bytes. Random bit patterns (NaN payloads,
// subnormals, both zeros and infinities among them) and the places where
// decimal and binary spacing meet: powers of two and of ten, the ends of
// the range.

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "data/number_file.h"
#include "numbers/number_format.h"
#include "numbers/number_syntax.h"
#include "terminal/scripted_terminal.h"
#include "tests/console/console_fixture.h"

namespace wb {
namespace {

std::string free_single(float x) { return format_free(x, NumberKind::single); }

// The item the reader takes from a number line: the text without the sign
// blank and the trailing blank.
std::string item_of(const std::string& text) {
  std::string item = text.substr(text[0] == ' ' ? 1 : 0);
  item.pop_back();
  return item;
}

float as_float(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits_of(float x) { return std::bit_cast<std::uint32_t>(x); }

// "1E+28" and the like: a power of ten in the exponent form, and the
// exponent of its lower neighbour "9.999999E+27".
bool is_power_of_ten_text(const std::string& t) { return t.size() >= 4 && t.substr(0, 3) == " 1E"; }

// The floats the property runs over.
std::vector<float> sample_floats() {
  std::vector<float> xs = {0.0f,
                           -0.0f,
                           INFINITY,
                           -INFINITY,
                           NAN,
                           -NAN,
                           as_float(0x7f800001u),
                           as_float(0xffc00001u),  // other NaNs
                           FLT_MAX,
                           -FLT_MAX,
                           FLT_MIN,
                           -FLT_MIN,
                           FLT_TRUE_MIN,
                           -FLT_TRUE_MIN,
                           std::nextafter(FLT_MIN, 0.0f),
                           1.0f,
                           0.1f,
                           1e-38f,
                           1e28f};
  // Both ends and the middle of every binade, subnormals included.
  for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
    for (std::uint32_t mantissa : {0u, 1u, 2u, 0x400000u, 0x7ffffeu, 0x7fffffu}) {
      std::uint32_t bits = exponent << 23 | mantissa;
      xs.push_back(as_float(bits));
      xs.push_back(as_float(bits | 0x80000000u));
    }
  }
  // Around every power of ten a float can come near, a few floats each side.
  for (int k = -46; k <= 38; ++k) {
    float p = static_cast<float>(std::pow(10.0L, k));
    for (int step = 0; step < 5; ++step) {
      xs.push_back(p);
      xs.push_back(-p);
      p = std::nextafter(p, 0.0f);
    }
    p = static_cast<float>(std::pow(10.0L, k));
    for (int step = 0; step < 5 && std::isfinite(p); ++step) {
      p = std::nextafter(p, INFINITY);
      xs.push_back(p);
    }
  }
  // Random bit patterns, and random subnormals.
  std::mt19937 gen(20261220);
  for (int i = 0; i < 200000; ++i) xs.push_back(as_float(static_cast<std::uint32_t>(gen())));
  for (int i = 0; i < 20000; ++i)
    xs.push_back(as_float(static_cast<std::uint32_t>(gen()) & 0x807fffffu));
  return xs;
}

// x's text, the float read from it, and its text again.
void check_round_trip(float x) {
  const std::string text = free_single(x);
  const std::string item = item_of(text);
  const FileItemValue back = parse_file_item(item);
  ASSERT_FALSE(back.overflow) << text;
  const float y = back.value;

  if (std::isnan(x)) {
    EXPECT_EQ(text, " NaN ");
    EXPECT_TRUE(std::isnan(y));
    return;
  }
  if (std::isinf(x)) {
    EXPECT_EQ(y, x) << text;
    EXPECT_EQ(free_single(y), text);
    return;
  }

  // The text has at most 7 significant digits and is within half a unit of
  // the 7th of them (the digits come from the 16-digit decimal of x).
  int digits = 0;
  for (char c : item) {
    if (c == 'E') break;
    if (c >= '0' && c <= '9' && (digits > 0 || c != '0')) ++digits;
  }
  EXPECT_LE(digits, 7) << text;
  const double written = std::strtod(item.c_str(), nullptr);
  if (x != 0) {
    const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(written))) - 6);
    EXPECT_LE(std::fabs(written - static_cast<double>(x)), 0.5 * unit * (1 + 1e-9)) << text;
  }

  // Read back: the decimal rounded to double, then to single, as every
  // number is read. That is the float nearest the text, but for a text
  // within a double's rounding of a midpoint between two floats (among all
  // 2^32 floats only 7.038531E-26 is written so), where it is the neighbour.
  EXPECT_EQ(bits_of(y), bits_of(static_cast<float>(written)))
      << text << " read as " << std::hexfloat << y;
  const float nearest = std::strtof(item.c_str(), nullptr);
  if (item != "7.038531E-26" && item != "-7.038531E-26") {
    EXPECT_EQ(bits_of(y), bits_of(nearest == 0 ? 0.0f : nearest))
        << text << " read as " << std::hexfloat << y << ", nearest " << nearest;
  }
  EXPECT_FALSE(std::signbit(y) && y == 0) << "a zero reads as +0";

  // Written again: the same bytes. Except where floats are spaced wider
  // than the decimals just below a power of ten: the float nearest "1E+28"
  // lies below it and is written "9.999999E+27" (likewise 1E-38).
  const std::string again = free_single(y);
  if (again != text) {
    EXPECT_TRUE(is_power_of_ten_text(text) && again.substr(0, 9) == " 9.999999")
        << text << " read back and written as " << again;
    // And that second text is a fixed point.
    EXPECT_EQ(free_single(parse_file_item(item_of(again)).value), again);
  }
}

TEST(RoundTrip, FloatsWrittenAndReadBack) {
  for (float x : sample_floats()) {
    check_round_trip(x);
    if (::testing::Test::HasFailure()) break;  // one report, not thousands
  }
}

// The two texts the properties single out, pinned down.
TEST(RoundTrip, TheTextsWhereTheWrittenValueMoves) {
  // Double rounding of 7.038531E-26 (decimal to double to single).
  EXPECT_EQ(free_single(0x1.5c87fap-84f), " 7.038531E-26 ");
  EXPECT_EQ(parse_file_item("7.038531E-26").value, 0x1.5c87fcp-84f);
  EXPECT_EQ(std::strtof("7.038531E-26", nullptr), 0x1.5c87fap-84f);
  EXPECT_EQ(free_single(0x1.5c87fcp-84f), " 7.038531E-26 ");
  // Power-of-ten texts with floats sparser than the decimals below them.
  EXPECT_EQ(free_single(0x1.027e78p+93f), " 1E+28 ");
  EXPECT_EQ(free_single(parse_file_item("1E+28").value), " 9.999999E+27 ");
  EXPECT_EQ(free_single(0x1.b38fc4p-127f), " 1E-38 ");
  EXPECT_EQ(free_single(parse_file_item("1E-38").value), " 9.999999E-39 ");
}

// The same through real files: number lines written on the results channel,
// read back on the source channel across many read blocks, then written
// again on the echo channel.
struct RoundTripFile : testing::InTempDirectory {
  ScriptedTerminal terminal;
  Console console{terminal, "ROVAK"};
};

TEST_F(RoundTripFile, NumberLinesReadBackAndWrittenAgain) {
  std::vector<float> xs = sample_floats();
  console.open_for_writing(kResultChannel, "first.dat", {});
  for (float x : xs) write_number_line(console, {Stream::results, {}}, x);
  console.close_channel(kResultChannel, {});

  console.open_for_reading(kSourceChannel, "first.dat", {});
  console.open_for_writing(kEchoChannel, "second.dat", {});
  std::string expected_second;
  for (float x : xs) {
    const float y = read_number_item(console, kSourceChannel, {});
    const FileItemValue direct = parse_file_item(item_of(free_single(x)));
    ASSERT_EQ(bits_of(y), bits_of(direct.value)) << free_single(x);
    write_number_line(console, {Stream::echo, {}}, y);
    expected_second += free_single(y) + "\r\n";
  }
  EXPECT_EQ(testing::exit_status_of([&] { read_number_item(console, kSourceChannel, {}); }), 1);

  std::string expected_first;
  for (float x : xs) expected_first += free_single(x) + "\r\n";
  const std::string first = read_file("first.dat");
  ASSERT_GT(first.size(), std::size_t{1} << 17);  // several read blocks
  EXPECT_TRUE(first == expected_first);
  EXPECT_TRUE(read_file("second.dat") == expected_second);
}

}  // namespace
}  // namespace wb
