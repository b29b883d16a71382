// Result lines on the screen and the printer, the result matrix, and the
// results file.

#include "report/report.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "data/number_file.h"
#include "machine/memory_bound.h"
#include "machine/worker_pool.h"
#include "numbers/number_format.h"
#include "records/rounding.h"
#include "records/state.h"

namespace wb {

namespace {

// The fatal error report's addresses of the report's statements.
namespace sites {
constexpr Site kResultPrinterLine{0x3C30, 0x0052};
constexpr Site kResultFileOpen{0x3C30, 0x0110};
constexpr Site kResultFileHeaderM{0x3C30, 0x0134};
constexpr Site kResultFileHeaderK{0x3C30, 0x0143};
constexpr Site kResultFileValue{0x3C30, 0x0190};
constexpr Site kResultFileClose{0x3C30, 0x01C2};
}  // namespace sites

constexpr std::string_view kResultTemplate = "####.###";

// The results file's text is made a part of a position's results at a
// time, on the pool's threads when there are enough numbers to share.
constexpr std::int64_t kResultPart = 4096;
constexpr std::uint64_t kResultNumbersPerThread = 1 << 16;  // about 3 ms of formatting
constexpr int kResultPartsAheadPerThread = 3;

// A slot of its own cache line: the thread making one part's text writes
// its fields at every number, beside slots that other threads fill.
struct alignas(64) ResultText {
  std::vector<float> values;
  std::string lines;  // each value in the free format, then CR LF
  std::int64_t count = 0;
};

void result_line(State& state, Target to, const ReportedResult& result) {
  Console& c = state.console;
  c.print_text(to, result.label);
  c.print_text(to, "= ");
  c.print_with_template(to, kResultTemplate, result.value, state.edition.precision);
  c.end_line(to);
}

}  // namespace

SamplingReport::SamplingReport(State& state, std::int64_t sampling)
    : state_(state),
      matrix_(state.matrix),
      sampling_(sampling),
      to_monitor_(state.options.on(option::kOutputToMonitor)),
      to_printer_(state.options.on(option::kOutputToPrinter)),
      stored_(state.options.on(option::kOutputToFile) || state.run.memory_flag == "y"),
      stored_only_(stored_ && !to_monitor_ && !to_printer_) {}

void SamplingReport::report(std::string_view label, double value, std::int64_t position) {
  const ReportedResult reported{label, value, position, sampling_};
  if (to_monitor_) result_line(state_, kScreen, reported);
  if (to_printer_) result_line(state_, {Stream::printer, sites::kResultPrinterLine}, reported);
  if (stored_) {
    // Rows 1..K and columns 1..M: what the pass will have stored at its
    // end, room made for them at once when the matrix grows.
    if (!matrix_.holds(position, sampling_))
      matrix_.expect_extent(static_cast<std::uint64_t>(loop_turns(state_.run.choice_count)) + 1,
                            static_cast<std::uint64_t>(loop_turns(state_.run.sampling_count)) + 1);
    matrix_.set(position, sampling_, static_cast<float>(value));
  }
}

void write_result_file(State& state) {
  Console& c = state.console;
  c.open_for_writing(kResultChannel, state.run.result_file_name, sites::kResultFileOpen);
  c.hand_over_in_blocks(kResultChannel);
  write_number_line(c, {Stream::results, sites::kResultFileHeaderM}, state.run.sampling_count);
  write_number_line(c, {Stream::results, sites::kResultFileHeaderK}, state.run.choice_count);
  // Each position's results as one statement of number lines, a part at a
  // time: the parts' text is made on the pool's threads, and the main
  // thread writes it in order, so a failure or a signal meets the same
  // lines as if it made the text itself.
  const std::int64_t positions = loop_turns(state.run.choice_count);
  const std::int64_t samplings = loop_turns(state.run.sampling_count);
  const std::int64_t parts = (samplings + kResultPart - 1) / kResultPart;
  const std::int64_t blocks = positions * parts;
  const ResultMatrix& matrix = state.matrix;
  const auto make_text = [&](std::int64_t block, ResultText& text) {
    const std::int64_t first = block % parts * kResultPart + 1;
    text.count = std::min(kResultPart, samplings - first + 1);
    text.values.resize(static_cast<std::size_t>(text.count));
    matrix.get_run(block / parts + 1, first, text.count, text.values.data());
    text.lines.clear();
    append_number_items(text.lines, text.values.data(), text.count, "\r\n");
  };
  const Target values{Stream::results, sites::kResultFileValue};
  const auto write_text = [&](std::int64_t, const ResultText& text) {
    c.print_file_lines(values, text.lines);
  };
  const std::uint64_t numbers = saturating_product(static_cast<std::uint64_t>(positions),
                                                   static_cast<std::uint64_t>(samplings));
  const int threads = blocks > 1 ? state.workers.threads_for(numbers, kResultNumbersPerThread) : 1;
  if (threads > 1) {
    std::vector<ResultText> slots(static_cast<std::size_t>(kResultPartsAheadPerThread * threads));
    compute_in_order(state.workers, threads - 1, blocks, slots, make_text, write_text);
  } else {
    ResultText text;
    for (std::int64_t block = 0; block < blocks; ++block) {
      make_text(block, text);
      write_text(block, text);
    }
  }
  c.close_channel(kResultChannel, sites::kResultFileClose);
}

}  // namespace wb
