#pragma once

#include <memory>
#include <string_view>

#include "numbers/number_kind.h"
#include "records/uniform_source.h"

namespace wb {

enum class SimulationFormulas { rovak, rovin };

using UniformSourceFactory = std::unique_ptr<UniformSource> (*)();

// What tells the two editions apart: the names, the precision of the
// results and of a few working fields, the simulation formulas, and the
// generator.
struct Edition {
  std::string_view program;  // "rovak": the command, its messages and files
  std::string_view name;     // "ROVAK": the banner and the fatal error report
  // ResultTable, StatScratch::range, histogram spread and boundaries, the
  // simulation's p: double in ROVAK, single in ROVIN.
  NumberKind precision;
  SimulationFormulas formulas;
  // ROVIN asks a seed when the source answer is exactly 2; ROVAK seeds
  // every pass from the time of day alone.
  bool asks_seed = false;
  // Null for an edition that draws nothing (tests of other parts).
  UniformSourceFactory make_uniform_source = nullptr;
};

}  // namespace wb
