#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace wb {

// The largest magnitude a number is converted to an integer from: within
// the int64 range (about 9.22e18), with room to spare.
inline constexpr double kLargestWholeNumber = 9.0e18;

// Counting loops run a counter 1, 2, 3, ... while it does not exceed the
// limit; the number of turns is the limit's integer part (none below 1 or
// for NaN). An exact integer counter is used so that no limit can make the
// loop stall where a single-precision counter would stop growing.
inline std::int64_t loop_turns(double limit) {
  if (!(limit >= 1)) return 0;
  if (limit >= kLargestWholeNumber) return static_cast<std::int64_t>(kLargestWholeNumber);
  return static_cast<std::int64_t>(limit);  // truncation: the floor of a positive number
}

// A number that selects something, rounded to the nearest integer with
// halves to the even neighbour. Values outside the int64 range (and NaN)
// give `outside`, so no unchecked conversion happens.
inline std::int64_t round_half_even(double value, std::int64_t outside) {
  if (!(value > -kLargestWholeNumber && value < kLargestWholeNumber)) return outside;
  return static_cast<std::int64_t>(std::nearbyint(value));  // default mode: to nearest even
}

// A menu code rounded; codes that round below 0 or above 255 behave as 0.
inline constexpr int kHighestMenuCode = 255;
inline int menu_code(double value) {
  std::int64_t code = round_half_even(value, 0);
  if (code < 0 || code > kHighestMenuCode) return 0;
  return static_cast<int>(code);
}

}  // namespace wb
