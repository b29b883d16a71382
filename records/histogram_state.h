#pragma once

#include <array>
#include <cstdint>

namespace wb {

// Rebuilt at each histogram call. spread and boundary are double in ROVAK
// and rounded to single in ROVIN; width is single in both.
struct HistogramState {
  float lower = 0;
  float upper = 0;
  double spread = 0;
  float width = 0;
  std::array<double, 21> boundary{};     // 1..20
  std::array<std::int64_t, 22> count{};  // 1..21
};

}  // namespace wb
