// The simulation source: the set-up dialogue (sample size, samplings, the
// distribution menu and the parameters of the chosen code) and the sample
// drawn at every sampling.

#include "simulation/simulation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "console/menu.h"
#include "records/catalogue_rows.h"
#include "records/rounding.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "simulation/distribution_catalogue.h"
#include "simulation/sample_request.h"

namespace wb {

namespace {

// Codes 12 and on stand beside 1, 2, ... from this column (counted from 1).
constexpr std::size_t kMenuLines = 11;
constexpr double kMenuSecondColumn = 35;

// "Random-number seed (-32768 to 32767)? ", a 16-bit whole number whose
// bits become the generator's seed word; an answer the console refuses
// repeats only the "? ".
void ask_seed(State& state) {
  state.console.print_text(kScreen, "Random-number seed (-32768 to 32767)");
  const std::int16_t answer = state.console.ask_whole_number("", true);
  state.uniform->set_seed_word(static_cast<std::uint16_t>(answer));
}

// The dialogue compares the code exactly as entered: 4.2 sets nothing.
void set_parameters(State& state) {
  const DistributionEntry* entry =
      entry_entered(kDistributionEntries, state.distribution.distribution_code);
  if (entry == nullptr) return;
  for (const ParameterStep& step : entry->parameters) {
    double value = step.fixed;
    if (!step.prompt.empty())
      value =
          step.parameter == Parameter::p
              ? state.console.ask_number(step.prompt, step.question_mark, state.edition.precision)
              : static_cast<double>(state.console.ask_single(step.prompt, step.question_mark));
    set_parameter(state.distribution, step.parameter, value);
  }
}

}  // namespace

void simulation_dialogue(State& state) {
  Console& console = state.console;
  // The seed question follows only a source answer of exactly 2.
  if (state.edition.asks_seed && state.run.source_kind == static_cast<float>(kSimulationSource))
    ask_seed(state);
  state.change_sample().set_sample_size(console.ask_single("sample size= ", false));
  state.run.sampling_count = console.ask_single("number of samplings= ", true);
  print_menu_columns(console, kDistributionEntries, kMenuLines, kMenuSecondColumn,
                     [](const DistributionEntry& entry) { return entry.menu_text; });
  state.distribution.distribution_code = console.ask_single("choice= ", true);
  set_parameters(state);
}

SampleRequest sample_request(const PassSettings& pass) {
  SampleRequest request{menu_code(pass.distribution.distribution_code), pass.edition.formulas,
                        pass.distribution, pass.pi};
  request.parameters.p = round_to_kind(pass.distribution.p, pass.edition.precision);
  return request;
}

void generate_sample(const SamplingContext& context, std::int64_t sampling) {
  const SampleRequest request = sample_request(context.settings);
  if (!has_distribution(request.code)) return;
  const std::int64_t count = loop_turns(context.records.sample.sample_size());
  if (count == 0) return;

  SampleChange sample = context.change_sample();
  context.uniform->sampling_starts(sampling);
  context.uniform->fill_sample(request, sample.span(1, count));
}

std::optional<std::uint64_t> uniforms_per_sample(const PassSettings& pass, std::int64_t values) {
  const SampleRequest request = sample_request(pass);
  const DistributionEntry* entry = entry_of(kDistributionEntries, request.code);
  if (entry == nullptr) return std::nullopt;
  return sim::uniforms_per_sample(*entry, sim::sampling_for(request), values);
}

namespace {

// Appends `line` to the file at `path`: 0, or the error that stopped it.
int append_line(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  int error = 0;
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? EIO : errno;
      break;
    }
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

void record_pass_draws(State& state) {
  const char* path = std::getenv("WORKBENCH_DRAWS");
  if (path == nullptr || *path == '\0') return;
  const std::string line = "pass " + std::to_string(state.run.pass) + " uniforms " +
                           std::to_string(state.uniform->pass_draws()) + "\n";
  const int error = append_line(path, line);
  if (error == 0) return;
  state.console.say_on_standard_error(std::string(state.edition.program) +
                                      ": cannot append to the draws file " + path + ": " +
                                      std::strerror(error));
}

}  // namespace

void report_pass_stream(State& state) {
  const std::string notice = state.uniform->repeat_notice();
  if (!notice.empty()) state.console.say_on_standard_error(notice);
  record_pass_draws(state);
}

}  // namespace wb
