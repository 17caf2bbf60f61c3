#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// The public API (portio/port.h) on the emulated ports: ppdev and direct I/O,
// ports by base address and by kernel name, errors by kind, and the system
// calls one write costs on each way.
void CheckPublicApi(Tally& tally);

}  // namespace lpt_guest
