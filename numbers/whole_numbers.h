#pragma once

#include <cmath>
#include <cstdint>

namespace wb {

// The largest magnitude a number is converted to an integer from: within
// the int64 range (about 9.22e18), with room to spare.
inline constexpr double kLargestWholeNumber = 9.0e18;

// A number that selects something, rounded to the nearest integer with
// halves to the even neighbour. Values outside the int64 range (and NaN)
// give `outside`, so no unchecked conversion happens.
inline std::int64_t round_half_even(double value, std::int64_t outside) {
  if (!(value > -kLargestWholeNumber && value < kLargestWholeNumber)) return outside;
  return static_cast<std::int64_t>(std::nearbyint(value));  // default mode: to nearest even
}

}  // namespace wb
