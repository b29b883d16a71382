#include "run/sampling_loop.h"

#include "console/console.h"
#include "data/reexpression.h"
#include "data/sources.h"
#include "records/rounding.h"
#include "records/state.h"
#include "report/histogram.h"
#include "report/report.h"
#include "statistics/statistic_catalogue.h"

namespace wb {

namespace {

// The fatal error report's address of the printer's empty line after a
// sampling.
constexpr Site kSamplingEndPrinter{0x1A10, 0x01C4};

// Sample j: read from the source, re-expressed when option 4 is "y", then
// echoed.
void acquire_sample(State& state, std::int64_t sampling, SampleSource& source) {
  const std::int64_t values = loop_turns(state.sample().sample_size());
  {
    SampleChange sample = state.change_sample(SampleChange::Kind::new_sample);
    // A sample size no buffer can hold, or the machine could never hold,
    // ends the run as "Out of memory" here, before any value is read,
    // whatever the source.
    sample.positions_through(values);
    source.acquire(state, sample, values, sampling);
    if (state.options.on(option::kInputReexpressed)) reexpress_sample(state);
  }
  echo_sample(state, values, sampling);
}

void run_statistics(State& state, std::int64_t sampling) {
  // K is read anew in every sampling.
  std::int64_t positions = loop_turns(state.run.choice_count);
  for (std::int64_t i = 1; i <= positions; ++i) {
    const float entered = state.choices.at(i);
    const int code = menu_code(entered);
    const StatisticRow* row = statistic_row(code);
    if (code == kHistogramCode) {
      draw_histogram(state);
    } else if (row != nullptr) {
      row->handler({state.sampling, state.inference, state.edition.precision, code});
    }
    // A choice entered as exactly 28 is the histogram alone; one that only
    // rounds to 28 also has its result line, empty and NaN.
    if (entered != static_cast<float>(kHistogramCode))
      report_result(state, {row != nullptr ? row->label : std::string_view{},
                            state.sampling.results.value(code), i, sampling});
  }
}

}  // namespace

void compute_sampling(State& state, std::int64_t sampling, SampleSource& source, bool analysed) {
  Console& c = state.console;
  acquire_sample(state, sampling, source);
  if (analysed) run_statistics(state, sampling);
  c.end_line(kScreen);
  if (state.options.on(option::kOutputToPrinter))
    c.end_line({Stream::printer, kSamplingEndPrinter});
}

}  // namespace wb
