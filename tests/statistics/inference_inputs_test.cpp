// The quantile and degrees-of-freedom prompts asked while choosing.

#include "statistics/statistic_catalogue.h"
#include "tests/statistics/statistics_fixture.h"

namespace wb::stats_test {
namespace {

// One entered choice with its scripted answers, and the screen text and six input fields that must
// result.
struct PromptCase {
  const char* name;
  float entered;
  std::vector<std::string> answers;
  // Each prompt is followed by the answer as typed and a line end, so wording, order and number of
  // prompts are all compared at once.
  std::string screen;
  InferenceInputs expected;  // starting from all fields 0.25
};

TEST(InferenceInputs, PromptsByEnteredChoice) {
  // No answer below yields 0.25, so a field still holding it was left alone, and a write to the
  // wrong field shows up.
  const float s = 0.25f;
  const PromptCase cases[] = {
      {"21", 21, {"2.5"}, "value of t(1-a/2,N-1)= 2.5\n", {2.5f, s, s, s, s, s}},
      {"23", 23, {"1.962"}, "value of t(1-a/2,N-1)= 1.962\n", {s, 1.962f, s, s, s, s}},
      {"25",
       25,
       {"913.3", "1088.5"},
       "value of chi^2(a/2,N-1)= 913.3\nvalue of chi^2(1-a/2,N-1)= 1088.5\n",
       {s, s, 913.3f, 1088.5f, s, s}},
      {"27: sizes are the answers plus one",
       27,
       {"4", "0.5"},
       "degrees of freedom in numerator= 4\ndegrees of freedom in denominator= 0.5\n",
       {s, s, s, s, 5, 1.5f}},
      {"22 asks nothing", 22, {}, "", {s, s, s, s, s, s}},
      {"26 asks nothing", 26, {}, "", {s, s, s, s, s, s}},
      {"21.4 is compared as entered", 21.4f, {}, "", {s, s, s, s, s, s}},
      {"27.0001 asks nothing", 27.0001f, {}, "", {s, s, s, s, s, s}},
  };
  for (const PromptCase& c : cases) {
    // A new bench for each case keeps the screen and the unused answers of one case out of the
    // next.
    StatisticsBench bench(kRovak, c.answers);
    bench.state.inference = {s, s, s, s, s, s};
    // The choice goes in as the float entered: 21.4 must not be cut to 21, which would ask for a
    // quantile.
    ask_statistic_inputs(bench.console, bench.state.inference, c.entered);
    const InferenceInputs& in = bench.state.inference;
    EXPECT_EQ(bench.terminal.screen(), c.screen) << c.name;
    EXPECT_EQ(bench.terminal.answers_left(), 0u) << c.name;
    EXPECT_EQ(in.t_mean_quantile, c.expected.t_mean_quantile) << c.name;
    EXPECT_EQ(in.t_robust_quantile, c.expected.t_robust_quantile) << c.name;
    EXPECT_EQ(in.chi2_low_quantile, c.expected.chi2_low_quantile) << c.name;
    EXPECT_EQ(in.chi2_high_quantile, c.expected.chi2_high_quantile) << c.name;
    // For code 27 the answers are degrees of freedom but the fields hold group sizes: 4 is kept as
    // 5, and 0.5 as 1.5, with no rounding to whole numbers.
    EXPECT_EQ(in.numerator_size, c.expected.numerator_size) << c.name;
    EXPECT_EQ(in.denominator_size, c.expected.denominator_size) << c.name;
  }
}

// A refused answer is asked again under the same prompt.
TEST(InferenceInputs, RefusedAnswerIsAskedAgain) {
  StatisticsBench bench(kRovak, {"two", "2"});
  ask_statistic_inputs(bench.console, bench.state.inference, 21);
  EXPECT_EQ(bench.state.inference.t_mean_quantile, 2);
  // Searched for rather than compared whole, because the first prompt and the refused "two" also
  // belong to the session.
  EXPECT_NE(bench.terminal.screen().find("Redo from start\nvalue of t(1-a/2,N-1)= 2\n"),
            std::string::npos)
      << bench.terminal.screen();
}

// Choosing a code again asks again; the later answer replaces the earlier.
TEST(InferenceInputs, LaterAnswerReplacesEarlier) {
  StatisticsBench bench(kRovak, {"2", "3"});
  ask_statistic_inputs(bench.console, bench.state.inference, 21);
  ask_statistic_inputs(bench.console, bench.state.inference, 21);
  EXPECT_EQ(bench.state.inference.t_mean_quantile, 3);
}

}  // namespace
}  // namespace wb::stats_test
