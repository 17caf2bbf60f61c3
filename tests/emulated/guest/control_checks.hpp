#pragma once

#include <string>

#include "external/port_library.hpp"
#include "guest_checks.hpp"

namespace lpt_guest {

// The control register on one way to the emulated ports: a byte with the
// direction bit (bit 5) is refused with its reason, so the data lines stay
// outputs, and a control read gives the four pin bits alone, as written.
void CheckControlRegister(Tally& tally, external::PortLibrary& library, const std::string& way);

}  // namespace lpt_guest
