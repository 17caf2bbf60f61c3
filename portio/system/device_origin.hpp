#pragma once

#include <cstdint>
#include <string>

#include "portio_internal/port_error.hpp"

namespace portio {

// Where a ppdev device node came from, for the fix that names it.
struct DeviceOrigin {
  std::string node;           // "/dev/parport1"
  std::uint16_t base = 0;     // the address asked for; 0 when unknown
  bool from_setting = false;  // PORTIO_PORT_0x... named it
};

// The facts of a failure on that device, and of who holds it where one does.
inline ErrorFacts FactsOf(const DeviceOrigin& device, std::string holder = {}) {
  ErrorFacts facts;
  facts.port = device.base;
  facts.device = device.node;
  facts.holder = std::move(holder);
  return facts;
}

}  // namespace portio
