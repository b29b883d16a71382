#pragma once

#include "statistics/statistic_request.h"

namespace wb {

// The handlers that other handlers run as their first steps.
void compute_mean(const StatisticRequest& request);         // code 1
void compute_median(const StatisticRequest& request);       // code 2
void compute_hinge_width(const StatisticRequest& request);  // code 8
void compute_mad(const StatisticRequest& request);          // code 10
void compute_std_dev(const StatisticRequest& request);      // code 11
void compute_variance(const StatisticRequest& request);     // code 12

// The other handlers of codes 3 to 18.
void compute_trimmed_mean(const StatisticRequest& request);  // code 3
void compute_midmean(const StatisticRequest& request);       // code 4
void compute_trimean(const StatisticRequest& request);       // code 5
void compute_biweight(const StatisticRequest& request);      // code 6
void compute_range(const StatisticRequest& request);         // code 7
void compute_mean_abs_dev(const StatisticRequest& request);  // code 9
void compute_smallest(const StatisticRequest& request);      // code 13
void compute_second_smallest(const StatisticRequest& request);
void compute_third_smallest(const StatisticRequest& request);
void compute_largest(const StatisticRequest& request);  // code 16
void compute_second_largest(const StatisticRequest& request);
void compute_third_largest(const StatisticRequest& request);

}  // namespace wb
