// What the page is made of: escaped text, base64, the figures' scales.

#include "studyreport/markup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "studyreport/svg.h"

namespace wb::studyreport {
namespace {

// Control characters other than newline and tab, and bytes that are not valid UTF-8, come out as
// U+FFFD (the bytes EF BF BD), while valid sequences of two to four bytes pass through. An invalid
// run gets one replacement per byte: the cut E2 86 gives two, the surrogate ED A0 80 three.
TEST(Escaped, TextNeverBecomesMarkup) {
  const struct {
    std::string text;
    std::string html;
  } cases[] = {
      {"plain N=10", "plain N=10"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a&b \"q\" 'p'", "a&amp;b &quot;q&quot; &#39;p&#39;"},
      {"two\nlines\tand a tab", "two\nlines\tand a tab"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"esc\x1b[1m del\x7f", "esc\xEF\xBF\xBD[1m del\xEF\xBF\xBD"},
      {"Gau\xC3\x9F \xE2\x86\x91 \xF0\x9F\x99\x82", "Gau\xC3\x9F \xE2\x86\x91 \xF0\x9F\x99\x82"},
      {"bad \xff end", "bad \xEF\xBF\xBD end"},
      {"cut \xE2\x86", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(escaped(c.text), c.html) << c.text;
}

// RFC 4648's test vectors.
TEST(Base64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(base64(bytes), text) << bytes;
  // The explicit length keeps the zero byte, at which a C string would end. The bits of FF FE 00
  // in groups of six are 63, 63, 56 and 0, which base64 writes as //4A.
  EXPECT_EQ(base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Coordinate, ATenthOfAPixelAndNeverNan) {
  // 12.25 is exact in binary, so it is a true tie and goes to the even digit, 12.2. -0.04 rounds
  // to zero and must lose its sign, 3.96 rounds to 4.0 and loses its decimal, and values that are
  // not finite become 0.
  const std::pair<double, const char*> cases[] = {
      {12.0, "12"},   {12.25, "12.2"},     {-0.04, "0"},     {3.96, "4"},
      {-7.5, "-7.5"}, {std::nan(""), "0"}, {1.0 / 0.0, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(coordinate(value), text) << value;
}

// Linear ticks are multiples of a round step within the ends, so -0.043 to 0.071 starts at -0.04.
// A log scale takes the powers of ten, but 0.3 to 2.5 holds only one, so 0.5 and 2 join it. Equal
// ends give a single tick.
TEST(Ticks, RoundValuesWithinTheScale) {
  const struct {
    double low, high;
    bool log;
    std::vector<double> ticks;
  } cases[] = {
      {0, 1, false, {0, 0.2, 0.4, 0.6, 0.8, 1}},
      {-0.043, 0.071, false, {-0.04, -0.02, 0, 0.02, 0.04, 0.06}},
      {97, 103, false, {97, 98, 99, 100, 101, 102, 103}},
      {0.15, 45, true, {1, 10}},
      {0.08, 900, true, {0.1, 1, 10, 100}},
      {0.3, 2.5, true, {0.5, 1, 2}},
      {5, 5, false, {5}},
  };
  for (const auto& c : cases) {
    Scale scale;
    scale.low = c.low;
    scale.high = c.high;
    scale.log = c.log;
    // The 5 is a wish and not a limit: 97 to 103 expects seven ticks.
    const std::vector<double> got = ticks(scale, 5);
    // Stops here on a wrong count, since the loop below indexes the expected ticks by the position
    // in got.
    ASSERT_EQ(got.size(), c.ticks.size()) << c.low << " " << c.high;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.ticks[i], 1e-12);
  }
}

TEST(Scale, MapsAndClampsToItsPixels) {
  Range range;
  // The NaN and the infinity must leave the range at 2 to 4. The scale then adds a twentieth of
  // the span at each end, 0.1 here, which gives 1.9 and 4.1.
  for (const double v : {2.0, 4.0, std::nan(""), 1.0 / 0.0}) range.add(v);
  const Scale y = scale_for(range, 200, 0, false);  // up the page
  EXPECT_DOUBLE_EQ(y.low, 1.9);
  EXPECT_DOUBLE_EQ(y.high, 4.1);
  EXPECT_DOUBLE_EQ(y(1.9), 200);
  EXPECT_DOUBLE_EQ(y(4.1), 0);
  EXPECT_DOUBLE_EQ(y(100), 0);  // beyond the frame: at its edge
  EXPECT_DOUBLE_EQ(y(-100), 200);
  Range single;
  single.add(0);
  // A range of one value has no span to divide by, yet it must still map: the value lands in the
  // middle, at pixel 50 of 100.
  const Scale x = scale_for(single, 0, 100, true);  // no log of 0: linear
  EXPECT_FALSE(x.log);
  EXPECT_DOUBLE_EQ(x(0), 50);
}

TEST(Svg, TextsAndTitlesAreEscaped) {
  // The three ways text enters a drawing, its title, a text and a group's tip, are given raw
  // markup here; the drawing does the escaping, so callers pass plain text.
  Svg svg(100, 50, "a </title> b");
  svg.text(1, 2, "<tspan>&");
  svg.open_group("", "tip \"x\"");
  svg.close_group();
  const std::string text = svg.finish();
  EXPECT_NE(text.find("<title>a &lt;/title&gt; b</title>"), std::string::npos) << text;
  EXPECT_NE(text.find(">&lt;tspan&gt;&amp;</text>"), std::string::npos) << text;
  EXPECT_NE(text.find("<title>tip &quot;x&quot;</title>"), std::string::npos) << text;
  EXPECT_EQ(text.find("://"), std::string::npos);  // inline SVG names no namespace URL
}

}  // namespace
}  // namespace wb::studyreport
