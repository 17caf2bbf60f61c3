#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// A user without the right to direct I/O who also picks an address where the
// firmware lists no port hears of both problems in one message.
void CheckDirectIoTwoProblems(Tally& tally);

}  // namespace lpt_guest
