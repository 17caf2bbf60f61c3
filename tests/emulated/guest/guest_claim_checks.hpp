#pragma once

#include "guest_checks.hpp"

namespace lpt_guest {

// What the kernel's claim does to the control register, measured with direct
// I/O before, during and after another process holds the port through ppdev.
void CheckControlRegisterAcrossClaim(Tally& tally);

// With the printer driver lp loaded and idle: the port is driven beside it,
// and a second program is refused at once with the holder named. Unloads lp
// again at the end.
void CheckBesideIdlePrinterDriver(Tally& tally);

// A port mapped with PORTIO_PORT_... and reached again at its own address is
// this process's, and the message says so.
void CheckMappedPortReachedTwice(Tally& tally);

}  // namespace lpt_guest
