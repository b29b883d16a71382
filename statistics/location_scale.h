#pragma once

#include "statistics/statistic_context.h"

namespace wb {

// A running sum and the value formed from it.
struct SummedValue {
  float sum;
  float value;
};

// Mean of X(1..N) summed in buffer order, and the standard deviation about
// a given mean; neither writes StatScratch.
SummedValue mean_of(const SampleView& view);
SummedValue std_dev_of(const SampleView& view, float mean);

// The handlers that other handlers run as their first steps.
void compute_mean(const Dispatch& dispatch);         // code 1
void compute_median(const Dispatch& dispatch);       // code 2
void compute_hinge_width(const Dispatch& dispatch);  // code 8
void compute_mad(const Dispatch& dispatch);          // code 10
void compute_std_dev(const Dispatch& dispatch);      // code 11
void compute_variance(const Dispatch& dispatch);     // code 12

// The other handlers of codes 3 to 18.
void compute_trimmed_mean(const Dispatch& dispatch);  // code 3
void compute_midmean(const Dispatch& dispatch);       // code 4
void compute_trimean(const Dispatch& dispatch);       // code 5
void compute_biweight(const Dispatch& dispatch);      // code 6
void compute_range(const Dispatch& dispatch);         // code 7
void compute_mean_abs_dev(const Dispatch& dispatch);  // code 9
void compute_smallest(const Dispatch& dispatch);      // code 13
void compute_second_smallest(const Dispatch& dispatch);
void compute_third_smallest(const Dispatch& dispatch);
void compute_largest(const Dispatch& dispatch);  // code 16
void compute_second_largest(const Dispatch& dispatch);
void compute_third_largest(const Dispatch& dispatch);

}  // namespace wb
