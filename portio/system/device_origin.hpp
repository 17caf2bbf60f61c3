#pragma once

#include <cstdint>
#include <string>

namespace portio {

// Where a ppdev device node came from, for the fix that names it.
struct DeviceOrigin {
  std::string node;           // "/dev/parport1"
  std::uint16_t base = 0;     // the address asked for; 0 when unknown
  bool from_setting = false;  // PORTIO_PORT_0x... named it
};

}  // namespace portio
