#pragma once

// One sampling of a pass: its sample acquired, re-expressed and echoed, its
// statistics computed and reported, the empty line that closes it. The same
// statements whether the loop runs on one thread (on the pass's records and
// console) or on several (parallel_samplings.h: on a worker's records, with
// a console and a result matrix that record).

#include <cstdint>

#include "records/sample_buffer.h"

namespace wb {

struct State;

// How the values of sampling j reach X(1..values) of the sample being
// acquired.
class SampleSource {
 public:
  virtual void acquire(State& state, SampleChange& sample, std::int64_t values,
                       std::int64_t sampling) = 0;

 protected:
  ~SampleSource() = default;
};

// Sampling j from `source`; its statistics when `analysed` (option 5).
void compute_sampling(State& state, std::int64_t sampling, SampleSource& source, bool analysed);

}  // namespace wb
