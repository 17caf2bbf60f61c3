/*
 * Passes port writes on to file_, after refusing with a PortError the status register of each
 * conventional base. Other addresses are not checked here.
 */
#include "sim_backend.hpp"

#include "portio/port_addresses.hpp"
#include "portio/port_error.hpp"

namespace portio {

void SimBackend::Write(std::uint16_t address, std::uint8_t value) {
  for (std::uint16_t base : kConventionalBases) {
    if (address == base + kStatusOffset) {
      throw PortError("El registro de estado " + FormatAddress(address) +
                      " es de solo lectura: en un puerto paralelo lo fijan los dispositivos "
                      "conectados, no el programa.");
    }
  }
  file_.Write(address, value);
}

}  // namespace portio
