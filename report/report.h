#pragma once

namespace wb {

struct State;

// Shows, prints and stores the result of choice position i in sampling j.
void report_result(State& state);
// Writes M, K and the matrix's results, position by position, to the results
// file.
void write_result_file(State& state);

}  // namespace wb
