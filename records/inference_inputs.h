#pragma once

namespace wb {

// Quantiles and group sizes entered while choosing codes 21, 23, 25, 27,
// pass-wide: every sampling of the pass reads them.
struct InferenceInputs {
  float t_mean_quantile = 0;
  float t_robust_quantile = 0;
  float chi2_low_quantile = 0;
  float chi2_high_quantile = 0;
  float numerator_size = 0;
  float denominator_size = 0;
};

}  // namespace wb
