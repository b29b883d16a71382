// The simulation source: the set-up dialogue (sample size, samplings, the
// distribution menu and the parameters of the chosen code) and the sample
// drawn at every sampling.

#include "simulation/simulation.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "run/counting.h"
#include "run/state.h"
#include "simulation/sample_request.h"

namespace wb {

namespace {

// The menu is eleven lines; codes 12..17 stand beside 1..6 from this column
// (counted from 1).
constexpr double kSecondMenuColumn = 35;
constexpr int kMenuLines = 11;

void print_distribution_menu(Console& console) {
  for (int line = 1; line <= kMenuLines; ++line) {
    console.print_text(kScreen, kDistributionMenu[static_cast<std::size_t>(line)]);
    const int beside = line + kMenuLines;
    if (beside <= kLastDistributionCode) {
      console.tab_to(kScreen, kSecondMenuColumn);
      console.print_text(kScreen, kDistributionMenu[static_cast<std::size_t>(beside)]);
    }
    console.end_line(kScreen);
  }
}

// The dialogue compares the code exactly as entered: 4.2 asks nothing.
bool code_is(float code, std::initializer_list<float> codes) {
  for (float listed : codes)
    if (code == listed) return true;
  return false;
}

void ask_parameters(State& state) {
  Console& console = state.console;
  DistributionParameters& d = state.distribution;
  const float code = d.distribution_code;
  constexpr bool kQuestionMark = true;
  constexpr bool kNoQuestionMark = false;

  if (code_is(code, {9})) {
    d.alpha = console.ask_single("value of alpha= (.05 or .1 or .2 is ok) ", kQuestionMark);
    d.k = console.ask_single("value of k= (3 or 10 is ok) ", kQuestionMark);
  }
  if (code_is(code, {4, 5, 17})) d.lambda = console.ask_single("value of lambda= ", kQuestionMark);
  if (code_is(code, {7, 12})) {
    d.lambda = console.ask_single("value of lambda= ", kQuestionMark);
    d.alpha = console.ask_single("value of alpha= ", kQuestionMark);
  }
  if (code_is(code, {10})) d.k = console.ask_single("value of k= (3 or 10 is ok) ", kQuestionMark);
  if (code_is(code, {3})) {
    d.mu = 0;
    d.sigma = 1;
  }
  if (code_is(code, {11})) {
    d.mu = console.ask_single("mu= ", kQuestionMark);
    d.sigma = console.ask_single("sigma= ", kQuestionMark);
  }
  if (code_is(code, {13})) d.n = console.ask_single("value of n= ", kQuestionMark);
  // p is read in the edition's precision: double in ROVAK, single in ROVIN.
  if (code_is(code, {14, 15, 16}))
    d.p = console.ask_number("value of p= ", kNoQuestionMark, state.edition.precision);
  if (code_is(code, {16})) d.n = console.ask_single("value of N= ", kNoQuestionMark);
}

}  // namespace

const std::array<std::string_view, 18> kDistributionMenu{
    "",
    "1  uniform",
    "2  Cauchy",
    "3  Gaussian(0,1)",
    "4  exponential",
    "5  double exponential",
    "6  logistic",
    "7  Weibull",
    "8  slash",
    "9  CN(a,k)",
    "10 one-wider",
    "11 Gaussian(mu,sigma^2)",
    "12 gamma ",
    "13 chi-squared ",
    "14 Bernoulli ",
    "15 geometric ",
    "16 binomial ",
    "17 Poisson",
};

void simulation_dialogue(State& state) {
  Console& console = state.console;
  state.change_sample().set_sample_size(console.ask_single("sample size= ", false));
  state.run.sampling_count = console.ask_single("number of samplings= ", true);
  print_distribution_menu(console);
  state.distribution.distribution_code = console.ask_single("choice= ", true);
  ask_parameters(state);
}

void generate_sample(State& state) {
  const int code = menu_code(state.distribution.distribution_code);
  if (code < 1 || code > kLastDistributionCode) return;
  const std::int64_t count = loop_turns(state.sample().sample_size());
  if (count == 0) return;
  // A sample no buffer can hold fails as any allocation does ("Out of
  // memory") rather than as a length error nobody reports.
  if (static_cast<std::uint64_t>(count) >= std::vector<float>().max_size()) throw std::bad_alloc();

  SampleRequest request{code, state.edition.formulas, state.distribution, state.run.pi};
  request.parameters.p = state.to_edition_precision(state.distribution.p);
  SampleChange sample = state.change_sample();
  state.uniform->fill_sample(request, sample.span(1, count));
}

void say_if_stream_repeated(State& state) {
  const std::string notice = state.uniform->repeat_notice();
  if (notice.empty()) return;
  // A screen that can no longer be written is met, as before, at the next
  // question.
  state.console.flush_screen();
  std::fprintf(stderr, "%s\n", notice.c_str());
}

}  // namespace wb
