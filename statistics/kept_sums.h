#pragma once

// The running sums over the sample that the handlers share: the mean's, the
// trimmed means', the standard deviation's and the mean absolute
// deviation's about the mean, the biweight's, and those of the F-ratio's
// first group. Each is kept under the buffer's values version and N
// (StatWorkspace::KeptSums), so a handler that asks again gets it without a
// pass over the buffer.
//
// Sums that are missing are worked out together, interleaved in one pass
// over the buffer (the plain sums in one, those about a center in another),
// each chain in its own order and rounding, so every sum is the very one it
// would be alone. With them go the sums the previous sampling asked for in
// the same state of the buffer (sorted or not): the samplings of a pass ask
// the same, and independent chains in one loop overlap their latencies.

#include <bit>
#include <cstdint>

#include "records/stat_workspace.h"
#include "statistics/statistic_request.h"

namespace wb {

// Mean of X(1..N) summed in buffer order, and the standard deviation about
// a given mean, worked out afresh; neither writes StatScratch nor keeps
// anything.
SummedValue mean_of(const SampleView& view);
SummedValue std_dev_of(const SampleView& view, float mean);

// One running sum each, in position order, rounded to single at every
// addition.
enum SumChain : unsigned {
  kMeanSum = 1u << 0,       // X(1..floor(N))
  kTrimmedSum = 1u << 1,    // the 10% trimmed mean's positions
  kMidmeanSum = 1u << 2,    // the midmean's
  kSquaresSum = 1u << 3,    // (X - mean)^2, the standard deviation's
  kAbsDevSum = 1u << 4,     // |X - mean|, the mean absolute deviation's
  kBiweightSums = 1u << 5,  // X w and w
  // The F-ratio's first group X(1..floor(N2)): its mean's sum and its
  // squares about that mean, kept under N2 as kMeanSum and kSquaresSum.
  kFirstGroupMean = 1u << 6,
  kFirstGroupSquares = 1u << 7,
};

// Trimming fractions and the biweight's window in MADs, single-precision
// constants.
inline constexpr float kTrimmedFraction = 0.1f;
inline constexpr float kMidmeanFraction = 0.25f;
inline constexpr float kBiweightWindowMads = 6.0f;

// The positions a trimmed mean sums, and its divisor: g = floor(fraction
// N) cut from each end, first = g + 1 and turns = floor(N - 2 g) values
// (none when N is below 1), divided by N - 2 g.
struct TrimmedRange {
  std::int64_t first = 1;
  std::int64_t turns = 0;
  long double kept = 0;
};
TrimmedRange trimmed_range(const SampleView& view, float fraction);

// The biweight's center (its median) and window (6 MAD).
struct BiweightWindow {
  long double center = 0;
  long double window = 0;
};

// The kept sums of the buffer as it stands (its values version and N),
// holding `chains` (of kMeanSum .. kBiweightSums; kBiweightSums for
// `biweight`, which it must then give). Those of the standard deviation
// and the mean absolute deviation need the mean's held or among `chains`.
StatWorkspace::KeptSums& work_out_sums(const StatisticRequest& request, unsigned chains,
                                       const BiweightWindow* biweight);
// The same: most requests of a sampling find what they ask for in the entry
// used last, and end here.
inline StatWorkspace::KeptSums& kept_sums(const StatisticRequest& request, unsigned chains,
                                          const BiweightWindow* biweight = nullptr) {
  StatWorkspace& work = request.records.workspace;
  const SampleBuffer& sample = request.records.sample;
  StatWorkspace::KeptSums& last = work.sums[work.last_sums];
  if ((chains & (kBiweightSums | ~last.held)) != 0 ||
      work.sum_plan.sample_serial != sample.serial() ||
      last.values_version != sample.values_version() ||
      last.sample_size_bits != std::bit_cast<std::uint32_t>(sample.sample_size()))
    return work_out_sums(request, chains, biweight);
  work.sum_plan.asked[work.ordered_version == sample.version() ? 1 : 0] |= chains;
  last.last_used = ++work.sums_uses;
  return last;
}

// Tells that the sampling asks for `chains` of the buffer as it stands, at
// a later step (the F-ratio's first group, once it has changed N).
void expect_sums(const StatisticRequest& request, unsigned chains);

}  // namespace wb
