#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// lptctl killed by SIGKILL at random moments of its pulses, on ppdev beside
// an idle lp and on direct I/O: the lines back at the rest value, written by
// the guardian, and the port free for the next program.
void CheckSafeStateAfterKill(Tally& tally);

}  // namespace lpt_guest
