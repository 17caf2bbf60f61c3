/*
 * Throws on writes the registers must not get and on values wider than a byte, and masks what
 * control reads return.
 */
#include "register_rules.hpp"

#include "diagnostics.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"

namespace portio {

void CheckWrite(std::uint16_t offset, std::uint16_t address, std::uint8_t value) {
  if (offset == kStatusOffset) {
    throw PortError(diagnostics::StatusRegisterIsReadOnly(address), ErrorKind::kInvalid, 0,
                    ErrorFacts{.port = address, .value = FormatByte(value)});
  }
  // With pin bits 0-3, 0x0C passes, while 0x1C leaves 0x10 and is refused.
  if (offset == kControlOffset && (value & ~kControlPinBits) != 0) {
    throw PortError(diagnostics::ControlBitsRefused(address, value), ErrorKind::kInvalid, 0,
                    ErrorFacts{.port = address, .value = FormatByte(value)});
  }
}

std::uint8_t FittingByte(std::uint16_t address, unsigned value) {
  if (value > 0xFF) {
    throw PortError(diagnostics::ValueDoesNotFit(address, value), ErrorKind::kInvalid, 0,
                    ErrorFacts{.port = address, .value = std::to_string(value)});
  }
  return static_cast<std::uint8_t>(value);
}

// A raw control byte of 0xCC reads as 0x0C, so a value read from that register can be written back
// through CheckWrite.
std::uint8_t AsRead(std::uint16_t offset, std::uint8_t raw) {
  return offset == kControlOffset ? static_cast<std::uint8_t>(raw & kControlPinBits) : raw;
}

}  // namespace portio
