#pragma once

#include <cmath>
#include <cstdint>

#include "numbers/whole_numbers.h"

namespace wb {

// Counting loops run a counter 1, 2, 3, ... while it does not exceed the
// limit; the number of turns is the limit's integer part (none below 1 or
// for NaN). An exact integer counter is used so that no limit can make the
// loop stall where a single-precision counter would stop growing.
inline std::int64_t loop_turns(double limit) {
  if (!(limit >= 1)) return 0;
  if (limit >= kLargestWholeNumber) return static_cast<std::int64_t>(kLargestWholeNumber);
  return static_cast<std::int64_t>(limit);  // truncation: the floor of a positive number
}

// A menu code rounded; codes that round below 0 or above 255 behave as 0.
inline constexpr int kHighestMenuCode = 255;
inline int menu_code(double value) {
  std::int64_t code = round_half_even(value, 0);
  if (code < 0 || code > kHighestMenuCode) return 0;
  return static_cast<int>(code);
}

}  // namespace wb
