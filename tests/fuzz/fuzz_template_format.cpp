// The "#.#" templates. The first byte chooses:
//  - even: the bits of a double (and the kind) placed in "####.###" and
//    "###.##", the result lines' and the histogram's fields. A value that
//    fits fills the field's width exactly and shows the 16-digit decimal of
//    the value rounded half up at the last place; one that does not starts
//    with "%"; Inf, -Inf and NaN stand right-aligned in the width.
//  - odd: an arbitrary template text with up to four values: no crash, a
//    template without a field printed once as it stands.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "numbers/number_format.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wb;

namespace {

// |x| rounded at 10^-decimals, half up on its 16-digit decimal, as the
// digits before and after the point.
std::string rounded_fixed(double magnitude, int decimals) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15e", magnitude);
  std::string d;
  d += buf[0];
  d.append(buf + 2, 15);
  const int e = std::atoi(buf + 18);
  // Digits from weight max(e, 0) down to -decimals.
  std::string kept;
  for (int w = e > 0 ? e : 0; w >= -decimals; --w) {
    const int k = e - w;
    kept += k >= 0 && k < 16 ? d[static_cast<std::size_t>(k)] : '0';
  }
  const int first_dropped = e + decimals + 1;
  if (first_dropped >= 0 && first_dropped < 16 &&
      d[static_cast<std::size_t>(first_dropped)] >= '5') {
    int k = static_cast<int>(kept.size()) - 1;
    while (k >= 0 && kept[static_cast<std::size_t>(k)] == '9')
      kept[static_cast<std::size_t>(k--)] = '0';
    if (k >= 0) {
      ++kept[static_cast<std::size_t>(k)];
    } else {
      kept.insert(kept.begin(), '1');
    }
  }
  return kept.substr(0, kept.size() - static_cast<std::size_t>(decimals)) + "." +
         kept.substr(kept.size() - static_cast<std::size_t>(decimals));
}

void check_field(double x, int places, int decimals, NumberKind kind) {
  const std::string t = format_field(x, places, decimals, kind);
  const std::size_t width = static_cast<std::size_t>(places + 1 + decimals);
  const std::string templ = std::string(static_cast<std::size_t>(places), '#') + "." +
                            std::string(static_cast<std::size_t>(decimals), '#');
  CHECK(format_template(templ, std::span<const double>(&x, 1), kind) == t);
  if (!std::isfinite(x)) {
    const std::string word = std::isnan(x) ? "NaN" : x < 0 ? "-Inf" : "Inf";
    CHECK(t == std::string(width - word.size(), ' ') + word);
    return;
  }
  if (t[0] == '%') {
    // Too wide for the field: more digits before the point than it holds.
    std::string fixed = rounded_fixed(std::fabs(x), decimals);
    std::size_t before = fixed.find('.');
    while (before > 1 && fixed[0] == '0') {
      fixed.erase(0, 1);
      --before;
    }
    CHECK(before + (x < 0 ? 1 : 0) > static_cast<std::size_t>(places));
    return;
  }
  CHECK(t.size() == width);
  CHECK(t[t.size() - 1 - static_cast<std::size_t>(decimals)] == '.');
  CHECK((t.find('-') != std::string::npos) == (x < 0));
  std::string shown = t.substr(t.find_first_not_of(' '));
  if (shown[0] == '-') shown.erase(0, 1);
  const double expected = std::strtod(rounded_fixed(std::fabs(x), decimals).c_str(), nullptr);
  CHECK(std::strtod(shown.c_str(), nullptr) == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const NumberKind kind = data[0] & 2 ? NumberKind::single : NumberKind::double_precision;
  if ((data[0] & 1) == 0) {
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, data + 1, size - 1 < sizeof bytes ? size - 1 : sizeof bytes);
    double x;
    std::memcpy(&x, bytes, sizeof x);
    if (kind == NumberKind::single) x = static_cast<float>(x);
    check_field(x, 4, 3, kind);
    check_field(x, 3, 2, kind);
    return 0;
  }
  // Values from the first bytes after the selector, the template after them.
  double values[4] = {};
  std::size_t count = size > 1 ? data[1] % 5 : 0;
  std::size_t pos = 2;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t bytes[8] = {};
    for (std::size_t k = 0; k < 8 && pos < size; ++k) bytes[k] = data[pos++];
    std::memcpy(&values[i], bytes, sizeof values[i]);
    if (kind == NumberKind::single) values[i] = static_cast<float>(values[i]);
  }
  const std::string_view templ(reinterpret_cast<const char*>(data) + (pos < size ? pos : size),
                               pos < size ? size - pos : 0);
  const std::string out = format_template(templ, std::span<const double>(values, count), kind);
  if (templ.find('#') == std::string_view::npos) CHECK(out == templ);
  // Each value takes at most its field and an exponent form; literals are
  // printed at most once per value and once more.
  CHECK(out.size() <= (templ.size() + 32) * (count + 1));
  return 0;
}
