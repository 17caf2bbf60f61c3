#pragma once
// Internal to the library: the public API's arguments, checked once where
// they enter. Each check throws PortError (kInvalid) with words for the user.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "opened_port.hpp"
#include "port_backend.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"

namespace portio::api {

// The integer a caller passed for an enum parameter, read from its bytes:
// C lets any int through, and reading one outside the enum as the enum is
// undefined in C++.
template <typename Enum>
int RawEnum(const Enum& value) noexcept {
  static_assert(sizeof(Enum) == sizeof(int));
  int raw = 0;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}

struct portio_port& CheckedPort(struct portio_port* port);
const struct portio_port& CheckedPort(const struct portio_port* port);
// The register's offset from the port's base.
std::uint16_t CheckedRegister(int reg);
// A register's value as its byte: one above 255 is refused, never cut.
std::uint8_t CheckedByte(const struct portio_port& port, std::uint16_t offset, unsigned value);
// The signal pin of that number (1 to 17).
const ConnectorPin& CheckedSignalPin(unsigned pin);
// Nothing for PORTIO_BACKEND_DEFAULT (PORTIO_BACKEND decides).
std::optional<Backend> CheckedBackend(int backend);
enum portio_backend PublicBackend(Backend backend);
// Both arrays present unless count is 0.
void CheckArrays(const void* pins, const void* levels, std::size_t count);
// Pins to drive: each an output (data or control), none given twice.
void CheckOutputPins(const unsigned* pins, std::size_t count);

}  // namespace portio::api
