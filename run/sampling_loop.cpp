#include "run/sampling_loop.h"

#include "console/console.h"
#include "data/reexpression.h"
#include "data/sources.h"
#include "machine/memory_bound.h"
#include "numbers/number_format.h"
#include "records/rounding.h"
#include "records/sampling_context.h"
#include "records/state.h"
#include "report/report.h"
#include "statistics/statistic_catalogue.h"

namespace wb {

namespace {

// The fatal error report's address of the printer's empty line after a
// sampling.
constexpr Site kSamplingEndPrinter{0x1A10, 0x01C4};

// Sample j: read from the source, re-expressed when option 4 is "y". Returns
// the number of values acquired.
std::int64_t acquire_sample(const SamplingContext& context, std::int64_t sampling,
                            SampleSource& source) {
  const std::int64_t values = loop_turns(context.records.sample.sample_size());
  SampleChange sample = context.change_sample(SampleChange::Kind::new_sample);
  // A sample size no buffer can hold, or the machine could never hold,
  // ends the run as "Out of memory" here, before any value is read,
  // whatever the source.
  sample.positions_through(values);
  source.acquire(context, sample, values, sampling);
  if (context.settings.options.on(option::kInputReexpressed))
    reexpress_sample(context.settings.rescale, context.records);
  return values;
}

void run_statistics(const SamplingContext& context, const PassStatistics& statistics,
                    SamplingOutcome& outcome) {
  const PassSettings& pass = context.settings;
  SamplingRecords& records = context.records;
  outcome.statistics = &statistics;
  StatisticRequest request{records, pass.inference, pass.edition.precision, 0};
  for (const PassStatistics::Position& choice : statistics.positions()) {
    if (choice.histogram) {
      // The histogram draws the sample as it stands here, when the
      // outcome is emitted.
      outcome.histograms.push_back(histogram_sample(records.sample));
    } else if (choice.handler != nullptr) {
      request.code = choice.code;
      choice.handler(request);
    }
    outcome.values.push_back(records.results.value(choice.code));
  }
}

}  // namespace

PassStatistics::PassStatistics(const PassSettings& pass) {
  const std::int64_t positions = loop_turns(pass.choice_count);
  for (std::int64_t i = 1; i <= positions; ++i) {
    const float entered = pass.choices.at(i);
    const int code = menu_code(entered);
    const StatisticRow* row = statistic_row(code);
    const bool histogram = row != nullptr && row->asks_in_loop;
    // A choice entered as exactly the histogram's code is the histogram
    // alone; one that only rounds to it also has its result line, empty
    // and NaN.
    positions_.push_back({row != nullptr && !histogram ? row->handler : nullptr,
                          row != nullptr ? row->label : std::string_view{}, code, histogram,
                          !histogram || entered != static_cast<float>(row->code)});
  }
}

void SamplingOutcome::clear() {
  sampling = 0;
  acquired = false;
  echo_items.clear();
  echo_count = 0;
  statistics = nullptr;
  values.clear();
  histograms.clear();
  failure = nullptr;
}

std::uint64_t SamplingOutcome::most_bytes(std::int64_t values, std::int64_t positions,
                                          bool echoed) {
  const std::uint64_t results =
      saturating_product(static_cast<std::uint64_t>(positions), sizeof(double));
  return saturating_add(sizeof(SamplingOutcome),
                        saturating_add(echoed ? most_echo_bytes(values) : 0, results));
}

void compute_sampling(const SamplingContext& context, std::int64_t sampling, SampleSource& source,
                      const PassStatistics* statistics, SamplingOutcome& outcome) {
  outcome.clear();
  outcome.sampling = sampling;
  try {
    const std::int64_t values = acquire_sample(context, sampling, source);
    if (echoes_samples(context.settings.options)) {
      require_memory(most_echo_bytes(values));
      append_number_items(outcome.echo_items, context.records.sample.data() + 1, values);
      outcome.echo_count = values;
    }
    outcome.acquired = true;
    if (statistics != nullptr) run_statistics(context, *statistics, outcome);
  } catch (...) {
    outcome.failure = std::current_exception();
  }
}

void emit_sampling(State& state, const SamplingOutcome& outcome) {
  if (!outcome.acquired) std::rethrow_exception(outcome.failure);
  echo_sample(state, outcome.echo_items, outcome.echo_count, outcome.sampling);
  std::size_t histogram = 0;
  SamplingReport report(state, outcome.sampling);
  const std::size_t computed = outcome.values.size();
  const double* values = outcome.values.data();
  const PassStatistics::Position* positions =
      outcome.statistics != nullptr ? outcome.statistics->positions().data() : nullptr;
  for (std::size_t k = 0; k < computed; ++k) {
    const PassStatistics::Position& position = positions[k];
    if (position.histogram) draw_histogram(state, outcome.histograms[histogram++]);
    if (position.result_line)
      report.result(position.label, values[k], static_cast<std::int64_t>(k) + 1);
  }
  if (outcome.failure) std::rethrow_exception(outcome.failure);
  Console& c = state.console;
  c.end_line(kScreen);
  if (state.options.on(option::kOutputToPrinter))
    c.end_line({Stream::printer, kSamplingEndPrinter});
}

}  // namespace wb
