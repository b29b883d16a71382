#pragma once

namespace wb {

// The two precisions of printed and answered numbers. A single value is held
// in a double (widening a float is exact) and formatted as single.
enum class NumberKind { single, double_precision };

// Rounds an extended value to the precision of a field of the given kind
// (directly, never through double for single fields).
inline double round_to_kind(long double value, NumberKind kind) {
  return kind == NumberKind::single ? static_cast<double>(static_cast<float>(value))
                                    : static_cast<double>(value);
}

}  // namespace wb
