#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// lptctl on the emulated ports, run as a program by root, by a user in lp and
// by a user outside it: list, doctor, set and get through ppdev and direct
// I/O, set - streaming, pulse, and nothing written at open or exit.
void CheckLptctl(Tally& tally);

}  // namespace lpt_guest
