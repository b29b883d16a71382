#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "numbers/number_kind.h"

namespace wb {

enum class AnswerStatus { accepted, refused, overflow };

struct NumberAnswer {
  AnswerStatus status = AnswerStatus::refused;
  double value = 0;  // rounded to single when the question is single
};

struct WholeAnswer {
  AnswerStatus status = AnswerStatus::refused;
  std::int16_t value = 0;
};

struct TextAnswer {
  bool accepted = false;
  std::string text;
};

// A typed answer to a number question (the whole line must be a number).
NumberAnswer parse_number_answer(std::string_view answer, NumberKind kind);
// A typed answer to a whole-number question: -32768..32767 after rounding
// half to even.
WholeAnswer parse_whole_answer(std::string_view answer);
// A typed answer to a text question: quotes, commas, trailing spaces.
TextAnswer parse_text_answer(std::string_view answer);

struct FileItemValue {
  bool overflow = false;  // beyond single precision: the fatal "Overflow"
  float value = 0;
};

// One item of a number file: the longest beginning that forms a number, 0
// when it has no digits; the whole items Inf, +Inf, -Inf, NaN in any case.
FileItemValue parse_file_item(std::string_view item);

}  // namespace wb
