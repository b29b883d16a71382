#pragma once

#include "records/rescale_parameters.h"
#include "records/sampling_records.h"

namespace wb {

struct State;

// Asks the re-expression kind and its constants; only the constants of the
// chosen kind are asked and overwritten.
void reexpression_dialogue(State& state);
// Transforms X(1..N) of the sampling's records in place by the kind,
// rounded afresh at every call.
void reexpress_sample(const RescaleParameters& rescale, SamplingRecords& records);

// The kinds, by their rounded menu code; every other code (0, 4..255 and
// codes out of range) is the linear rescale.
inline constexpr int kLinearRescale = 1;
inline constexpr int kLogarithmicRescale = 2;
inline constexpr int kPowerRescale = 3;

// One re-expressed value, worked out in extended precision and not yet
// rounded to the sample's single precision. `kind` is the rounded code.
long double reexpressed_value(int kind, const RescaleParameters& parameters, float x);

}  // namespace wb
