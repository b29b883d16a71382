// The simulation source: the set-up dialogue (sample size, samplings, the
// distribution menu and the parameters of the chosen code) and the sample
// drawn at every sampling.

#include "simulation/simulation.h"

#include <cstdint>
#include <span>
#include <string>

#include "console/menu.h"
#include "records/catalogue_rows.h"
#include "records/rounding.h"
#include "records/state.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/sample_request.h"

namespace wb {

namespace {

// Codes 12 and on stand beside 1, 2, ... from this column (counted from 1).
constexpr std::size_t kMenuLines = 11;
constexpr double kMenuSecondColumn = 35;

// The dialogue compares the code exactly as entered: 4.2 sets nothing.
void set_parameters(State& state) {
  const DistributionEntry* entry =
      entry_entered(kDistributionEntries, state.distribution.distribution_code);
  if (entry == nullptr) return;
  for (const ParameterStep& step : entry->parameters) {
    double value = step.fixed;
    if (!step.prompt.empty())
      value = step.parameter == Parameter::p
                  ? state.console.ask_number(step.prompt, step.question_mark, state.edition.precision)
                  : static_cast<double>(state.console.ask_single(step.prompt, step.question_mark));
    set_parameter(state.distribution, step.parameter, value);
  }
}

}  // namespace

void simulation_dialogue(State& state) {
  Console& console = state.console;
  state.change_sample().set_sample_size(console.ask_single("sample size= ", false));
  state.run.sampling_count = console.ask_single("number of samplings= ", true);
  print_menu_columns(console, kDistributionEntries, kMenuLines, kMenuSecondColumn,
                     [](const DistributionEntry& entry) { return entry.menu_text; });
  state.distribution.distribution_code = console.ask_single("choice= ", true);
  set_parameters(state);
}

SampleRequest sample_request(const State& state) {
  SampleRequest request{menu_code(state.distribution.distribution_code), state.edition.formulas,
                        state.distribution, state.run.pi};
  request.parameters.p = state.to_edition_precision(state.distribution.p);
  return request;
}

std::uint16_t ask_seed_word(Console& console) {
  console.print_text(kScreen, "Random-number seed (-32768 to 32767)");
  return static_cast<std::uint16_t>(console.ask_whole_number("", true));
}

void generate_sample(State& state, std::int64_t sampling) {
  const SampleRequest request = sample_request(state);
  if (!has_distribution(request.code)) return;
  const std::int64_t count = loop_turns(state.sample().sample_size());
  if (count == 0) return;

  SampleChange sample = state.change_sample();
  state.uniform->sampling_starts(sampling);
  state.uniform->fill_sample(request, sample.span(1, count));
}

std::optional<std::uint64_t> uniforms_per_sample(const State& state, std::int64_t values) {
  const SampleRequest request = sample_request(state);
  const DistributionEntry* entry = entry_of(kDistributionEntries, request.code);
  if (entry == nullptr) return std::nullopt;
  return sim::uniforms_per_sample(*entry, sim::sampling_for(request), values);
}

void say_if_stream_repeated(State& state) {
  const std::string notice = state.uniform->repeat_notice();
  if (!notice.empty()) state.console.say_on_standard_error(notice);
}

}  // namespace wb
