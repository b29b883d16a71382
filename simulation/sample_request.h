#pragma once

#include "records/distribution_parameters.h"
#include "records/edition.h"

namespace wb {

// The distribution menu's codes, as generate_sample dispatches on them.
enum DistributionCode : int {
  kUniform = 1,
  kCauchy = 2,
  kStandardGaussian = 3,
  kExponential = 4,
  kDoubleExponential = 5,
  kLogistic = 6,
  kWeibull = 7,
  kSlash = 8,
  kContaminatedNormal = 9,
  kOneWider = 10,
  kGaussian = 11,
  kGamma = 12,
  kChiSquared = 13,
  kBernoulli = 14,
  kGeometric = 15,
  kBinomial = 16,
  kPoisson = 17,
};
inline constexpr int kLastDistributionCode = kPoisson;

// What one sampling draws: the rounded code, the edition's formulas, the
// parameters (p already in the edition's precision) and ROVAK's pi.
struct SampleRequest {
  int code = 0;
  SimulationFormulas formulas = SimulationFormulas::rovak;
  DistributionParameters parameters;
  double pi = 0;
};

}  // namespace wb
