#include "portio_internal/port_addresses.hpp"

#include "portio_internal/text.hpp"

namespace portio {

std::string FormatAddress(std::uint16_t address) {
  return FormatHex(address, 3);
}

std::string FormatByte(std::uint8_t value) {
  return FormatHex(value, 2);
}

}  // namespace portio
