#pragma once

// The two editions with generators a test can repeat: ROVAK's clock fixed
// at 13:07:42, ROVIN's generator fresh.

#include <memory>

#include "records/editions.h"
#include "simulation/clock_seeded_generator.h"
#include "simulation/twenty_four_bit_generator.h"

namespace wb {

inline std::unique_ptr<UniformSource> make_rovak_generator() {
  return std::make_unique<ClockSeededGenerator>([] { return TimeOfDay{13, 7, 42, 0}; });
}
inline std::unique_ptr<UniformSource> make_rovin_generator() {
  return std::make_unique<TwentyFourBitGenerator>();
}
inline const Edition kTestRovak = with_uniform_source(kRovak, &make_rovak_generator);
inline const Edition kTestRovin = with_uniform_source(kRovin, &make_rovin_generator);

}  // namespace wb
