// The free number format for arbitrary bit patterns of a double and of a
// float: the item's shape, and the value its digits denote against the C
// library's correctly rounded 16-digit decimal (double: that decimal;
// single: that decimal rounded half up to 7 digits). A single item also
// reads back through the number-file reader as the float of its text.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numbers/number_format.h"
#include "numbers/number_syntax.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wb;

namespace {

// The value of an item's text, the exponent letter D read as E.
double value_of(std::string text) {
  for (char& c : text)
    if (c == 'D') c = 'E';
  return std::strtod(text.c_str(), nullptr);
}

// |x| to `keep` significant digits: its 16-digit decimal (printf rounds the
// exact value half to even), then rounded half up on those digits.
double rounded_decimal(double magnitude, int keep) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15e", magnitude);
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 15);
  int exponent = std::atoi(buf + 18);
  if (keep < 16) {
    bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      int k = keep - 1;
      while (k >= 0 && digits[static_cast<std::size_t>(k)] == '9')
        digits[static_cast<std::size_t>(k--)] = '0';
      if (k >= 0) {
        ++digits[static_cast<std::size_t>(k)];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      }
    }
  }
  std::string text = digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
  return std::strtod(text.c_str(), nullptr);
}

void check_free(double x, NumberKind kind) {
  const std::string t = format_free(x, kind);
  CHECK(t.size() >= 3 && t.size() <= 24);
  CHECK(t.back() == ' ');
  CHECK(t[0] == ' ' || t[0] == '-');
  if (std::isnan(x)) {
    CHECK(t == " NaN ");
    return;
  }
  if (std::isinf(x)) {
    CHECK(t == (x < 0 ? "-Inf " : " Inf "));
    return;
  }
  CHECK((t[0] == '-') == (x < 0));
  const std::string body = t.substr(1, t.size() - 2);
  const int significant = kind == NumberKind::single ? 7 : 16;
  int digits = 0;
  bool leading = true;
  for (char c : body) {
    if (c == 'E' || c == 'D') {
      CHECK(c == (kind == NumberKind::single ? 'E' : 'D'));
      break;
    }
    CHECK((c >= '0' && c <= '9') || c == '.');
    if (c >= '1' && c <= '9') leading = false;
    if (c >= '0' && c <= '9' && !leading) ++digits;
  }
  CHECK(digits <= significant);
  const double shown = value_of(body);
  CHECK(shown == (x == 0 ? 0 : rounded_decimal(std::fabs(x), significant)));
  if (kind == NumberKind::single) {
    const std::string item = t[0] == '-' ? t.substr(0, t.size() - 1) : body;
    const FileItemValue back = parse_file_item(item);
    CHECK(!back.overflow);
    CHECK(back.value == static_cast<float>(value_of(item)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[12] = {};
  std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
  double d;
  float f;
  std::memcpy(&d, bytes, sizeof d);
  std::memcpy(&f, bytes + 8, sizeof f);
  check_free(d, NumberKind::double_precision);
  check_free(static_cast<double>(f), NumberKind::single);
  // A double given with the single kind prints what the 16-digit path does.
  CHECK(format_free(d, NumberKind::single) == format_free_by_16_digits(d, NumberKind::single));
  return 0;
}
