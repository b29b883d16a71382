// The quantiles and group sizes of the inference statistics, asked while
// the statistics are chosen. The entered value is compared exactly, not
// rounded: 21.4 runs the left end of the interval but asks nothing.

#include "statistics/inference.h"

#include "run/state.h"

namespace wb {

void ask_inference_inputs(State& state, float entered_choice) {
  Console& console = state.console;
  InferenceInputs& in = state.inference;
  constexpr bool kNoQuestionMark = false;
  if (entered_choice == 21) {
    in.t_mean_quantile = console.ask_single("value of t(1-a/2,N-1)= ", kNoQuestionMark);
  } else if (entered_choice == 23) {
    in.t_robust_quantile = console.ask_single("value of t(1-a/2,N-1)= ", kNoQuestionMark);
  } else if (entered_choice == 25) {
    in.chi2_low_quantile = console.ask_single("value of chi^2(a/2,N-1)= ", kNoQuestionMark);
    in.chi2_high_quantile = console.ask_single("value of chi^2(1-a/2,N-1)= ", kNoQuestionMark);
  } else if (entered_choice == 27) {
    // Held as group sizes: each answer plus one, as soon as it is read.
    in.numerator_size = static_cast<float>(
        static_cast<long double>(console.ask_single("degrees of freedom in numerator= ",
                                                    kNoQuestionMark)) +
        1);
    in.denominator_size = static_cast<float>(
        static_cast<long double>(console.ask_single("degrees of freedom in denominator= ",
                                                    kNoQuestionMark)) +
        1);
  }
}

}  // namespace wb
