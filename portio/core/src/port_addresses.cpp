#include "portio/port_addresses.hpp"

#include <cstdio>

namespace portio {

std::string FormatAddress(std::uint16_t address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%03x", static_cast<unsigned>(address));
  return text;
}

std::string FormatByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
  return text;
}

}  // namespace portio
