#pragma once

// Shared by the statistic handlers: the request they compute for, and the
// stamps that say which sample a StatScratch value describes.

#include <array>
#include <cstdint>
#include <limits>

#include "numbers/number_kind.h"
#include "records/inference_inputs.h"
#include "records/sampling_records.h"

namespace wb {

// One statistic to compute: the records of the sampling it works in, the
// inputs entered with the choices, the edition's precision, and the code
// whose ResultTable entry it fills. Every step of it (a handler run as the
// first step of another) stores into that entry, and the outer handler
// stores last, so one request changes exactly one entry.
struct StatisticRequest {
  SamplingRecords& records;
  const InferenceInputs& inputs;
  NumberKind precision;  // of StatScratch::range and the result table
  int code;

  void store(long double value) const { records.results.store(code, value); }
  SampleView view() const { return view_sample(records.sample); }
  SampleChange change() const { return SampleChange(records.sample); }
};

inline void stamp_current(SamplingRecords& records, ScratchStamp& stamp) {
  stamp = {records.sample.serial(), records.sample.sample_size()};
}

// Whether a stamped value was computed from the sample as it now stands
// (the same acquisition and the same N; the order does not matter).
inline bool describes_current_sample(const SamplingRecords& records, const ScratchStamp& stamp) {
  return stamp.sample_serial == records.sample.serial() &&
         stamp.sample_size == records.sample.sample_size();
}

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The sample sizes a statistic that changes N works at, in order; it
// leaves N at the last, for the rest of the sampling and the samplings
// after it.
using SampleSizes = std::array<float, 2>;

}  // namespace wb
