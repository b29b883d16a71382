#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "records/sampling_records.h"
#include "records/stat_workspace.h"
#include "statistics/statistic_request.h"

namespace wb {

// Whether x[1..last] stands as every sort leaves it, so that sorting it
// would change nothing.
bool in_final_order(const float* x, std::int64_t last);

// Sorts x[1..last] into ascending order, x[0] untouched: a quicksort
// without recursion, the middle element of each range as pivot, the right
// part of every partition left pending and the left part partitioned next.
// The pending ranges are disjoint and hold two values or more, so room for
// last/2 of them is always enough.
void quicksort_positions(float* x, std::int64_t last, StatWorkspace& work);

// The same order, reached faster: an already ascending buffer is left as it
// is, and a sample whose ascending order is unique (no NaN, not both signs
// of zero) is radix sorted. Only the quicksort records peak_pending.
// The outcome says whether values moved and whether sorting the result
// again would leave it unchanged (not so for NaN or zeros of both signs,
// which the quicksort moves again).
enum class SortOutcome { already_in_order, sorted_for_good, sorted_may_move_again };
SortOutcome sort_positions(float* x, std::int64_t last, StatWorkspace& work);

// Sorts X(1..round(N)) in place and sets median and hinges in StatScratch
// (sort_sample, below).
void sort_sample(SamplingRecords& records);
// Its first call for the buffer as it stands: sorts, and works out the
// median and hinges to keep.
void order_sample(SamplingRecords& records);

// Records that X(1..round(N)) stands as a sort leaves it, under the current
// buffer version, so sorts before the buffer next changes have nothing to
// do.
void note_buffer_ordered(SamplingRecords& records);

// The absolute deviations [|X(p) - center|] of a sample by rank, each
// worked out when asked for: the sample must stand in its unique ascending
// order (no NaN, not both zeros) with count == last, the center finite.
// Rounding is monotone, so the deviations form two ascending runs (going
// down from the center and going up from it), and the k-th smallest is
// found in the two by bisection. It is what sorting them would put at
// position k: they are the same values, none is NaN and every zero is +0,
// so their ascending order is unique.
class SortedDeviations {
 public:
  SortedDeviations(const SampleView& sample, long double center);
  // As SampleView::at: the value at the rounded position, NaN outside the
  // sample.
  float at(long double position) const;
  long double n;  // N, for the median's and hinges' rules

 private:
  float deviation(std::int64_t position) const;
  float smallest(std::int64_t k) const;
  const float* x_;
  std::int64_t count_;
  long double center_;
  std::int64_t below_ = 0;  // positions 1..below_ are under the center
};

// Median and hinges of sorted values, a SampleView or SortedDeviations
// (n, and at() of a rounded position); NaN when N is below 1. Averages of
// two neighbours are formed in extended precision and rounded once, when
// stored.
inline float average_of_neighbours(float a, float b) {
  return static_cast<float>((static_cast<long double>(a) + b) / 2);
}

template <class Sorted>
float median_of_sorted(const Sorted& sorted) {
  const long double n = sorted.n;
  if (!(n >= 1)) return std::numeric_limits<float>::quiet_NaN();
  const long double half = n / 2;
  if (half == std::floor(half)) return average_of_neighbours(sorted.at(half), sorted.at(half + 1));
  return sorted.at((n + 1) / 2);
}

template <class Sorted>
void hinges_of_sorted(const Sorted& sorted, float& lower, float& upper) {
  const long double n = sorted.n;
  if (!(n >= 1)) {
    lower = upper = std::numeric_limits<float>::quiet_NaN();
    return;
  }
  const long double median_depth = std::floor((n + 1) / 2);
  const long double depth = (median_depth + 1) / 2;
  if (depth == std::floor(depth)) {
    lower = sorted.at(depth);
    upper = sorted.at(n + 1 - depth);
  } else {
    const long double k = std::floor(depth);
    lower = average_of_neighbours(sorted.at(k), sorted.at(k + 1));
    upper = average_of_neighbours(sorted.at(n + 1 - k), sorted.at(n - k));
  }
}

// The median and hinges kept under `version`, worked out from the sorted
// values make_sorted() gives when they are not, left in StatScratch.
template <class MakeSorted>
void leave_kept_median(StatWorkspace::KeptMedian& kept, std::uint64_t version,
                       MakeSorted make_sorted, StatScratch& scratch) {
  if (kept.version != version) {
    const auto sorted = make_sorted();
    kept.version = version;
    kept.median = median_of_sorted(sorted);
    hinges_of_sorted(sorted, kept.lower_hinge, kept.upper_hinge);
  }
  scratch.median = kept.median;
  scratch.lower_hinge = kept.lower_hinge;
  scratch.upper_hinge = kept.upper_hinge;
}

// About fifteen handlers of a sampling ask, and most find the buffer
// sorted and its median kept.
inline void sort_sample(SamplingRecords& records) {
  StatWorkspace& work = records.workspace;
  const std::uint64_t version = records.sample.version();
  if (work.ordered_version != version || work.sorted_median.version != version) {
    order_sample(records);
  } else {
    records.scratch.median = work.sorted_median.median;
    records.scratch.lower_hinge = work.sorted_median.lower_hinge;
    records.scratch.upper_hinge = work.sorted_median.upper_hinge;
  }
  stamp_current(records, work.median);
}

}  // namespace wb
