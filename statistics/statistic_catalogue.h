#pragma once

// The statistics, one row per code: the statistics menu, the labels of the
// result lines, the dispatch and the numbers a choice asks for are all
// drawn from these rows.

#include <array>
#include <span>
#include <string_view>

#include "console/console.h"
#include "records/inference_inputs.h"
#include "statistics/statistic_request.h"

namespace wb {

using StatisticHandler = void (*)(const StatisticRequest&);

// A number that choosing a statistic asks for, kept in InferenceInputs.
struct InputQuestion {
  enum class Held { as_answered, plus_one };  // group sizes: the answer plus one

  std::string_view prompt;  // empty: nothing asked
  float InferenceInputs::*field = nullptr;
  Held held = Held::as_answered;
};

struct StatisticRow {
  int code;
  std::string_view menu_text;
  std::string_view label;    // of the result lines
  StatisticHandler handler;  // nullptr for the histogram, which the report draws
  std::array<InputQuestion, 2> inputs{};
  // The histogram draws on the screen and asks its questions within the
  // sampling loop, so a pass that chooses it computes its samplings one
  // after another.
  bool asks_in_loop = false;
  // For a statistic that changes N (the F-ratio takes its groups by
  // position), the sizes it sets from the inputs, so that the loop knows
  // before it starts which values every sampling reads.
  SampleSizes (*sets_sample_size)(const InferenceInputs&) = nullptr;
};

// The rows in code order, codes 1 to 28.
std::span<const StatisticRow> statistic_catalogue();
// The row of a rounded code; nullptr for codes without a statistic (0 and
// 29 to 255).
const StatisticRow* statistic_row(int code);

// The statistics menu: its title, then the rows in two columns.
void print_statistics_menu(Console& console);
// Asks what the choice needs when it was entered as exactly a code that
// asks something (21.4 runs the left end of the interval but asks nothing).
void ask_statistic_inputs(Console& console, InferenceInputs& inputs, float entered_choice);

}  // namespace wb
