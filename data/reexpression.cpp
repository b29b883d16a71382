#include "data/reexpression.h"

#include <cmath>
#include <string_view>

#include "records/rounding.h"
#include "records/state.h"

namespace wb {

namespace {

constexpr std::string_view kMenu[] = {"1) linear rescale ", "2) logarithmic rescale ",
                                      "3) power rescale "};
constexpr std::string_view kKindQuestion = "choose one of above ";
constexpr std::string_view kPowerFormula = "data---> data^const3 ";
constexpr std::string_view kLinearFormula = "data---> (data-const1)*const2 ";

void print_line(State& state, std::string_view text) {
  state.console.print_text(kScreen, text);
  state.console.end_line(kScreen);
}

}  // namespace

long double reexpressed_value(int kind, const RescaleParameters& parameters, float x) {
  // Impossible values (log of 0 or of a negative value, a negative base to a
  // power that is not whole, 0 to a negative power) give the infinity or NaN
  // of the operation, and the run goes on.
  const long double value = x;
  switch (kind) {
    case kLogarithmicRescale:
      return std::log(value) / std::log(10.0L);
    case kPowerRescale:
      return std::pow(value, static_cast<long double>(parameters.const3));
    default:
      // The difference stays in extended precision for the multiplication.
      return (value - parameters.const1) * static_cast<long double>(parameters.const2);
  }
}

void reexpression_dialogue(State& state) {
  RescaleParameters& rescale = state.rescale;
  for (std::string_view line : kMenu) print_line(state, line);
  rescale.rescale_kind = state.console.ask_single(kKindQuestion, false);
  switch (menu_code(rescale.rescale_kind)) {
    case kLogarithmicRescale:
      break;
    case kPowerRescale:
      print_line(state, kPowerFormula);
      rescale.const3 = state.console.ask_single("const3= ", false);
      break;
    default:
      print_line(state, kLinearFormula);
      rescale.const1 = state.console.ask_single("const1= ", false);
      rescale.const2 = state.console.ask_single("const2= ", false);
      break;
  }
}

void reexpress_sample(const RescaleParameters& rescale, SamplingRecords& records) {
  const int kind = menu_code(rescale.rescale_kind);
  const std::int64_t values = loop_turns(records.sample.sample_size());
  SampleChange sample(records.sample);
  float* x = sample.positions_through(values);
  for (std::int64_t i = 1; i <= values; ++i)
    x[i] = static_cast<float>(
        round_to_kind(reexpressed_value(kind, rescale, x[i]), NumberKind::single));
}

}  // namespace wb
