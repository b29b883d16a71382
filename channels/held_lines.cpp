/*
 * Finds and frees slots of the signal state; a negative fd marks a slot free, so a claimed slot
 * still counts as free until a descriptor is stored in it.
 */
#include "channels/held_lines.h"

namespace wb {

HeldLinesSlot* claim_held_lines_slot() {
  for (HeldLinesSlot& slot : g_signal_state.held_lines)
    if (slot.fd.load(std::memory_order_relaxed) < 0) return &slot;
  return nullptr;
}

void release_held_lines_slot(HeldLinesSlot* slot) {
  if (slot != nullptr) slot->fd.store(-1, std::memory_order_release);
}

}  // namespace wb
