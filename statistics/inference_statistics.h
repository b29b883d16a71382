#pragma once

#include "statistics/statistic_request.h"

namespace wb {

// Codes 19 to 27: t statistics, interval end points and the F-ratio.
void compute_t_statistic(const StatisticRequest& request);              // 19
void compute_robust_t_statistic(const StatisticRequest& request);       // 20
void compute_mean_interval_left(const StatisticRequest& request);       // 21
void compute_mean_interval_right(const StatisticRequest& request);      // 22
void compute_robust_interval_left(const StatisticRequest& request);     // 23
void compute_robust_interval_right(const StatisticRequest& request);    // 24
void compute_variance_interval_left(const StatisticRequest& request);   // 25
void compute_variance_interval_right(const StatisticRequest& request);  // 26
void compute_f_ratio(const StatisticRequest& request);                  // 27

// The F-ratio's sizes: N2 (the first group), then N1 + N2.
SampleSizes f_ratio_sample_sizes(const InferenceInputs& inputs);

}  // namespace wb
