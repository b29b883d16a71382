#pragma once

// One sampling of a pass in two steps. compute_sampling acquires the
// sample, re-expresses it and computes the statistics on the sampling's own
// records (SamplingContext), printing nothing: it returns the outcome, the
// echo already formatted, one result per position and where it stopped.
// emit_sampling shows, prints, writes and stores the outcome: the echo, the
// result lines and the results the matrix keeps, the histogram, the empty
// line that closes the sampling, and a failure at the place it met the
// sampling. On one thread the loop is emit(compute(j)) for j = 1..M; on
// several (parallel_samplings.h) workers compute and the main thread emits
// in sampling order, so both meet every statement in the same order.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "records/sample_buffer.h"
#include "report/histogram.h"

namespace wb {

struct PassSettings;
struct SamplingContext;
struct State;
struct StatisticRequest;

// How the values of sampling j reach X(1..values) of the sample being
// acquired.
class SampleSource {
 public:
  virtual void acquire(const SamplingContext& context, SampleChange& sample, std::int64_t values,
                       std::int64_t sampling) = 0;

 protected:
  ~SampleSource() = default;
};

// The statistics of the pass's choice positions 1..K, looked up once before
// its loop: every sampling of the pass runs the same.
class PassStatistics {
 public:
  explicit PassStatistics(const PassSettings& pass);

  struct Position {
    // The code's handler; nullptr for a code without a statistic and for
    // the histogram.
    void (*handler)(const StatisticRequest&);
    std::string_view label;  // of the result line (the row's, or empty)
    int code;                // the choice as its menu code rounds
    bool histogram;          // the row asks in the loop: the histogram
    bool result_line;        // false for a choice of exactly the histogram's code
  };
  const std::vector<Position>& positions() const { return positions_; }

 private:
  std::vector<Position> positions_;
};

// What one sampling computed, for emit_sampling. Cleared and filled again
// sampling after sampling, it keeps its room.
struct SamplingOutcome {
  std::int64_t sampling = 0;  // j
  bool acquired = false;      // the sample was acquired (and re-expressed): the echo follows
  // Its values in the free format, each ended by '\n', when an option
  // echoes samples.
  std::string echo_items;
  std::int64_t echo_count = 0;
  // The positions computed, in order: what each is (its label, whether it
  // draws the histogram) is the pass's, `values` holds the result table's
  // entry for its code as computed.
  const PassStatistics* statistics = nullptr;
  std::vector<double> values;
  // The histograms of the positions computed that draw one, in order.
  std::vector<HistogramSample> histograms;
  // Where the sampling stopped: before the echo when not acquired, else
  // after the positions computed.
  std::exception_ptr failure;

  void clear();

  // The most the outcome of a sampling of `values` values and `positions`
  // choices holds, echoed or not.
  static std::uint64_t most_bytes(std::int64_t values, std::int64_t positions, bool echoed);
};

// Sampling j from `source`; the statistics of `statistics` when the pass
// analyses its samples (option 5), none when it is null. A failure (an
// exception) is kept in the outcome, where it stopped.
void compute_sampling(const SamplingContext& context, std::int64_t sampling, SampleSource& source,
                      const PassStatistics* statistics, SamplingOutcome& outcome);

// The sampling's output on the pass's console and result matrix, in the
// order its statements come; the failure is raised at its place.
void emit_sampling(State& state, const SamplingOutcome& outcome);

}  // namespace wb
