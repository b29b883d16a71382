/*
 * Accepts every number answer as 0, hands a text answer back whole and gives a default
 * FileItemValue for an item.
 */
#include "console/number_syntax.h"

namespace wb {

NumberAnswer parse_number_answer(std::string_view, NumberKind) { return {AnswerStatus::accepted, 0}; }
WholeAnswer parse_whole_answer(std::string_view) { return {AnswerStatus::accepted, 0}; }
TextAnswer parse_text_answer(std::string_view answer) { return {true, std::string(answer)}; }
FileItemValue parse_file_item(std::string_view) { return {}; }

}  // namespace wb
