#pragma once

#include <memory>
#include <string_view>

#include "console/number_kind.h"
#include "simulation/uniform_source.h"

namespace wb {

enum class SimulationFormulas { rovak, rovin };

// What tells the two editions apart: the name, the generator, the precision
// of the results and of a few working fields, and the simulation formulas.
struct Edition {
  std::string_view name;  // "ROVAK" or "ROVIN"
  // ResultTable, StatScratch::range, histogram spread and boundaries, the
  // simulation's p: double in ROVAK, single in ROVIN.
  NumberKind precision;
  SimulationFormulas formulas;
  std::unique_ptr<UniformSource> (*make_uniform_source)();
};

}  // namespace wb
