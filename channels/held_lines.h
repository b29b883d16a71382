#pragma once

// Whole lines a file channel holds to hand them to the system in one block
// (the results file), published in a slot of the signal state where a
// signal that ends the run finds them, so that it writes them out before
// the exit and no completed line is lost (signals/signal_state.h has the
// protocol).

#include "signals/signal_state.h"

namespace wb {

// A free slot, or nullptr when every slot is in use (the channel then hands
// over its lines one by one).
HeldLinesSlot* claim_held_lines_slot();
void release_held_lines_slot(HeldLinesSlot* slot);

}  // namespace wb
