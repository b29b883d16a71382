#pragma once

namespace wb {

// The named values that statistics leave for one another within and across
// samplings. Nothing resets them; each keeps its last value.
struct StatScratch {
  float sum = 0;
  float mean = 0;
  float median = 0;
  float trimmed_mean = 0;
  float midmean = 0;
  float lower_hinge = 0;
  float upper_hinge = 0;
  float trimean = 0;
  float std_dev = 0;
  double range = 0;  // double in ROVAK, rounded to single in ROVIN
  float hinge_width = 0;
  float mean_abs_dev = 0;
  float mad = 0;
  float biweight_weight_sum = 0;
  float biweight_center = 0;
  float biweight = 0;
  float first_group_mean = 0;
  float first_group_variance = 0;
  float f_ratio = 0;
};

}  // namespace wb
