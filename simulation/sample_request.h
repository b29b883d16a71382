#pragma once

#include "records/distribution_parameters.h"
#include "records/edition.h"

namespace wb {

// What one sampling draws: the rounded code, the edition's formulas, the
// parameters (p already in the edition's precision) and ROVAK's pi.
struct SampleRequest {
  int code = 0;
  SimulationFormulas formulas = SimulationFormulas::rovak;
  DistributionParameters parameters;
  double pi = 0;
};

}  // namespace wb
