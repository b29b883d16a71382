// The number syntax of answers and number-file items on arbitrary bytes.
// Beyond "no crash, no undefined behaviour": the four readings agree with
// each other, and a plain decimal of at most 18 digits reads as the C
// library reads it.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "numbers/number_syntax.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wb;

namespace {

bool plain_decimal(const std::string& s) {
  static const std::regex form("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]{1,4})?");
  if (s.size() > 40 || !std::regex_match(s, form)) return false;
  int digits = 0;
  for (char c : s) {
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') ++digits;
  }
  return digits <= 18;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const NumberAnswer d = parse_number_answer(text, NumberKind::double_precision);
  const NumberAnswer s = parse_number_answer(text, NumberKind::single);
  const WholeAnswer w = parse_whole_answer(text);
  const FileItemValue f = parse_file_item(text);

  if (d.status == AnswerStatus::accepted) {
    CHECK(std::isfinite(d.value));
    CHECK(!(d.value == 0 && std::signbit(d.value)));
    // The single question takes the double rounded to single, or refuses
    // it as beyond the single range.
    if (std::fabs(d.value) > FLT_MAX) {
      CHECK(s.status == AnswerStatus::overflow);
      CHECK(f.overflow);
    } else {
      CHECK(s.status == AnswerStatus::accepted);
      CHECK(s.value == static_cast<double>(static_cast<float>(d.value)));
      CHECK(!(s.value == 0 && std::signbit(s.value)));
      // A whole answer that is a number is also a file item of that value.
      CHECK(!f.overflow);
      CHECK(f.value == static_cast<float>(d.value));
    }
    const double rounded = std::nearbyint(d.value);  // halves to even
    if (rounded >= -32768 && rounded <= 32767) {
      CHECK(w.status == AnswerStatus::accepted);
      CHECK(w.value == rounded);
    } else {
      CHECK(w.status == AnswerStatus::overflow);
    }
  } else {
    CHECK(s.status == d.status);
    CHECK(w.status == d.status);
  }
  if (s.status == AnswerStatus::accepted) CHECK(static_cast<float>(s.value) == s.value);
  if (f.overflow) CHECK(f.value == 0);

  if (plain_decimal(text)) {
    const double expected = std::strtod(text.c_str(), nullptr);
    if (std::isinf(expected)) {
      CHECK(d.status == AnswerStatus::overflow);
    } else {
      CHECK(d.status == AnswerStatus::accepted);
      CHECK(d.value == expected);
    }
  }
  return 0;
}
