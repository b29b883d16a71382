#pragma once

#include <cstdint>

namespace wb {

// The place printed after " at address " in the fatal error report: each
// statement that can fail has its own fixed code, so reports are repeatable.
// Each layer keeps the codes of its own statements, a segment per layer
// (0x1A10 the run driver, 0x2B20 the data sources, 0x3C30 the report).
struct Site {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

}  // namespace wb
