#pragma once

#include <cstdint>
#include <string_view>

namespace wb {

struct State;

// One result as it is reported: the label and value of choice position i
// in sampling j.
struct ReportedResult {
  std::string_view label;
  double value;
  std::int64_t position;  // i, the matrix row
  std::int64_t sampling;  // j, the matrix column
};

// Shows, prints and stores one result.
void report_result(State& state, const ReportedResult& result);
// Writes M, K and the matrix's results, position by position, to the results
// file.
void write_result_file(State& state);

}  // namespace wb
