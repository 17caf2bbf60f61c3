#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// Watches of pin 10 by the port's interrupt (ppdev's poll() and PPCLRIRQ)
// on the emulated port at 0x378, which has irq 7, beside an idle lp: which
// watches the interrupt way takes, every interrupt counted, those that came
// too close together told as merged, and the delay of each edge's time.
void CheckInterruptWatch(Tally& tally);

}  // namespace lpt_guest
