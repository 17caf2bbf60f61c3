#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// A port opened by the first access and then shared by fork: a child that
// uses it and ends by exit() leaves the parent's claim alone; a child working
// on after its parent has ended by exit() (a daemon) keeps the port, which is
// free for the next program once the last of them has ended. Direct I/O's
// grant goes to the child too.
void CheckForkAfterFirstAccess(Tally& tally);

}  // namespace lpt_guest
