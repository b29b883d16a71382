#pragma once

namespace wb {

// The simulation dialogue's answers; fields not asked keep earlier values.
struct DistributionParameters {
  float distribution_code = 0;
  float alpha = 0;
  float k = 0;
  float lambda = 0;
  float mu = 0;
  float sigma = 0;
  float n = 0;
  double p = 0;  // double in ROVAK, rounded to single in ROVIN
};

}  // namespace wb
