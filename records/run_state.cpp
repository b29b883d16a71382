/*
 * Stores a code by position, growing the list with slack: position 40 makes 61 entries.
 */
#include "records/run_state.h"

namespace wb {

void ChoiceList::set(std::int64_t position, float code) {
  if (position < 0) return;
  auto index = static_cast<std::size_t>(position);
  if (index >= codes_.size()) codes_.resize(index + 1 + index / 2, 0.0f);
  codes_[index] = code;
}

}  // namespace wb
