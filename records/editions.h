#pragma once

// The two editions. Each program gives its edition its own generator, and a
// test or benchmark whatever source it needs (a fixed clock, scripted
// uniforms); everything else about an edition is said here once.

#include "records/edition.h"

namespace wb {

inline constexpr Edition kRovak{"rovak", "ROVAK", NumberKind::double_precision,
                                SimulationFormulas::rovak, false};
inline constexpr Edition kRovin{"rovin", "ROVIN", NumberKind::single, SimulationFormulas::rovin,
                                true};

// The edition drawing its uniforms from the sources `make` makes.
constexpr Edition with_uniform_source(Edition edition, UniformSourceFactory make) {
  edition.make_uniform_source = make;
  return edition;
}

}  // namespace wb
