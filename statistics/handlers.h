#pragma once

namespace wb {

struct State;

using StatisticHandler = void (*)(State&);

// The handler of a statistic code 1..27; nullptr for codes with no statistic
// (the histogram, 28, is dispatched by the driver).
StatisticHandler statistic_handler(int code);

// Sorts X(1..N) in place and sets median and hinges in StatScratch.
void sort_sample(State& state);

// To be called by the data sources each time a new sample stands in
// X(1..N) (after re-expression, before the statistics run). The right ends
// of the intervals reuse StatScratch values only when they were computed
// from the sample that stands now.
void note_sample_acquired(State& state);

}  // namespace wb
