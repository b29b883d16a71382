// Result lines on the screen and the printer, the result matrix, and the
// results file.

#include "report/report.h"

#include <algorithm>
#include <vector>

#include "data/number_file.h"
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

void result_line(State& state, Target to, const ReportedResult& result) {
  Console& c = state.console;
  c.print_text(to, result.label);
  c.print_text(to, "= ");
  c.print_with_template(to, kResultTemplate, result.value, state.edition.precision);
  c.end_line(to);
}

}  // namespace

void report_result(State& state, const ReportedResult& result) {
  if (state.options.on(option::kOutputToMonitor)) result_line(state, kScreen, result);
  if (state.options.on(option::kOutputToPrinter))
    result_line(state, {Stream::printer, sites::kResultPrinterLine}, result);
  if (state.options.on(option::kOutputToFile) || state.run.memory_flag == "y") {
    // Rows 1..K and columns 1..M: what the pass will have stored at its end.
    state.matrix.expect_extent(
        static_cast<std::uint64_t>(loop_turns(state.run.choice_count)) + 1,
        static_cast<std::uint64_t>(loop_turns(state.run.sampling_count)) + 1);
    state.matrix.set(result.position, result.sampling, static_cast<float>(result.value));
  }
}

void write_result_file(State& state) {
  Console& c = state.console;
  c.open_for_writing(kResultChannel, state.run.result_file_name, sites::kResultFileOpen);
  c.hand_over_in_blocks(kResultChannel);
  write_number_line(c, {Stream::results, sites::kResultFileHeaderM}, state.run.sampling_count);
  write_number_line(c, {Stream::results, sites::kResultFileHeaderK}, state.run.choice_count);
  const Target values{Stream::results, sites::kResultFileValue};
  std::int64_t positions = loop_turns(state.run.choice_count);
  std::int64_t samplings = loop_turns(state.run.sampling_count);
  // Each position's results as one statement of number lines, a part at a
  // time.
  constexpr std::int64_t kPart = 4096;
  std::vector<float> row;
  for (std::int64_t i = 1; i <= positions; ++i) {
    for (std::int64_t first = 1; first <= samplings; first += kPart) {
      const std::int64_t part = std::min(kPart, samplings - first + 1);
      row.resize(static_cast<std::size_t>(part));
      for (std::int64_t j = 0; j < part; ++j)
        row[static_cast<std::size_t>(j)] = state.matrix.get(i, first + j);
      c.print_number_lines(values, row.data(), part);
    }
  }
  c.close_channel(kResultChannel, sites::kResultFileClose);
}

}  // namespace wb
