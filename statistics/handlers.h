#pragma once

namespace wb {

struct State;

using StatisticHandler = void (*)(State&);

// The handler of a statistic code 1..27; nullptr for codes with no statistic
// (the histogram, 28, is dispatched by the driver).
StatisticHandler statistic_handler(int code);

// Sorts X(1..N) in place and sets median and hinges in StatScratch.
void sort_sample(State& state);

}  // namespace wb
