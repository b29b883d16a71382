/*
 * Rounding 0.1L to the single kind must give 0.1f exactly.
 */
#include <gtest/gtest.h>

#include "console/number_kind.h"

TEST(NumberKind, RoundsSingleDirectly) {
  EXPECT_EQ(wb::round_to_kind(0.1L, wb::NumberKind::single), static_cast<double>(0.1f));
}
