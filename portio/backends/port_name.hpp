#pragma once

#include <string_view>

#include "opened_port.hpp"

namespace portio {

// The port of a name as users give it: a base address in hex or decimal
// ("0x378", "888", "0xd100"), a kernel port ("parport1") or its device node
// ("/dev/parport1"); "" is 0x378. Throws PortError (kInvalid) with the names
// it takes for anything else.
PortRequest ParsePortName(std::string_view name);

}  // namespace portio
