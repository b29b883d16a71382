#pragma once

namespace wb {

// The re-expression kind as entered and its constants, kept for the run.
struct RescaleParameters {
  float rescale_kind = 0;
  float const1 = 0;
  float const2 = 0;
  float const3 = 0;
};

}  // namespace wb
