// The text syntax of answers on arbitrary bytes: an accepted text is a part
// of the answer, and a plain answer (no quote, no comma) is accepted with
// its blanks around it removed.

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/number_syntax.h"
#include "tests/fuzz/fuzz_check.h"

using namespace wb;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TextAnswer a = parse_text_answer(text);
  if (a.accepted) {
    CHECK(a.text.size() <= text.size());
    CHECK(text.find(a.text) != std::string_view::npos);
  } else {
    CHECK(a.text.empty());
  }
  if (text.find('"') == std::string_view::npos && text.find(',') == std::string_view::npos) {
    CHECK(a.accepted);
    std::size_t begin = text.find_first_not_of(" \t\n");
    if (begin == std::string_view::npos) {
      CHECK(a.text.empty());
    } else {
      std::string_view rest = text.substr(begin);
      std::size_t end = rest.find_last_not_of(' ');
      CHECK(a.text == rest.substr(0, end + 1));
    }
  }
  if (text.find('"') == std::string_view::npos && text.find(',') != std::string_view::npos)
    CHECK(!a.accepted);
  return 0;
}
