#pragma once

#include <cstdint>

#include "records/sampling_records.h"
#include "records/stat_workspace.h"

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

// Sorts X(1..round(N)) in place and sets median and hinges in StatScratch.
void sort_sample(SamplingRecords& records);

// The absolute deviations [|X(p) - center|] of x[1..count], which must be
// in ascending order without NaN, with a finite center, into
// out[1..count] in ascending order. Rounding is monotone, so they form two
// monotone runs (falling below the center, rising from it), and merging
// them gives what a sort would: the values are the same multiset, none is
// NaN and every zero is +0, so their ascending order is unique.
void merge_absolute_deviations(const float* x, std::int64_t count, long double center,
                               float* out);

// Records that X(1..round(N)) stands as a sort leaves it, under the current
// buffer version, so sorts before the buffer next changes have nothing to
// do.
void note_buffer_ordered(SamplingRecords& records);

// Median and hinges of the sorted values in view; NaN when N is below 1.
float median_of_sorted(const SampleView& view);
void hinges_of_sorted(const SampleView& view, float& lower, float& upper);

}  // namespace wb
