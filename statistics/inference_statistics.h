#pragma once

#include "statistics/statistic_context.h"

namespace wb {

// Codes 19 to 27: t statistics, interval end points and the F-ratio.
void compute_t_statistic(const Dispatch& dispatch);            // 19
void compute_robust_t_statistic(const Dispatch& dispatch);     // 20
void compute_mean_interval_left(const Dispatch& dispatch);     // 21
void compute_mean_interval_right(const Dispatch& dispatch);    // 22
void compute_robust_interval_left(const Dispatch& dispatch);   // 23
void compute_robust_interval_right(const Dispatch& dispatch);  // 24
void compute_variance_interval_left(const Dispatch& dispatch);   // 25
void compute_variance_interval_right(const Dispatch& dispatch);  // 26
void compute_f_ratio(const Dispatch& dispatch);                  // 27

}  // namespace wb
