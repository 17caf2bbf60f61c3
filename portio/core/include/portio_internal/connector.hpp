#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "portio_internal/port_addresses.hpp"

namespace portio {

// One signal pin of the 25-pin connector and the register bit behind it.
// inverted: the hardware inverts the line, so the bit is the opposite of
// the electrical level.
struct ConnectorPin {
  unsigned number;
  std::string_view name;
  std::uint16_t offset;  // kDataOffset, kStatusOffset or kControlOffset
  unsigned bit;
  bool inverted;

  constexpr bool IsInput() const { return offset == kStatusOffset; }
  // The electrical level of the pin in a value of its register.
  constexpr bool LevelIn(std::uint8_t register_value) const {
    return (((static_cast<unsigned>(register_value) >> bit) & 1u) != 0) != inverted;
  }
  // The register value with this pin at an electrical level.
  constexpr std::uint8_t WithLevel(std::uint8_t register_value, bool level) const {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    return level != inverted ? static_cast<std::uint8_t>(register_value | mask)
                             : static_cast<std::uint8_t>(register_value & ~mask);
  }
};

// Pins 1 to 17 in order; 18 to 25 are ground.
inline constexpr std::array<ConnectorPin, 17> kSignalPins{{
    {1, "STROBE", kControlOffset, 0, true},
    {2, "D0", kDataOffset, 0, false},
    {3, "D1", kDataOffset, 1, false},
    {4, "D2", kDataOffset, 2, false},
    {5, "D3", kDataOffset, 3, false},
    {6, "D4", kDataOffset, 4, false},
    {7, "D5", kDataOffset, 5, false},
    {8, "D6", kDataOffset, 6, false},
    {9, "D7", kDataOffset, 7, false},
    {10, "ACK", kStatusOffset, 6, false},
    {11, "BUSY", kStatusOffset, 7, true},
    {12, "PAPER-OUT", kStatusOffset, 5, false},
    {13, "SELECT", kStatusOffset, 4, false},
    {14, "AUTOFD", kControlOffset, 1, true},
    {15, "ERROR", kStatusOffset, 3, false},
    {16, "INIT", kControlOffset, 2, false},
    {17, "SELECT-IN", kControlOffset, 3, true},
}};

inline constexpr unsigned kFirstGroundPin = 18;
inline constexpr unsigned kLastPin = 25;

// The signal pin with this number, or nothing for a ground pin or no pin.
constexpr std::optional<ConnectorPin> SignalPin(unsigned number) {
  if (number < 1 || number > kSignalPins.size()) {
    return std::nullopt;
  }
  return kSignalPins[number - 1];
}

// Pins set to levels, as one register sees them: whether one of the pins
// is on the register at offset, and the register's value with those that
// are at their levels (levels[i] for pins[i], nonzero for high). The pins
// are signal pins, checked by the caller; the others' bits are kept.
constexpr bool HasPinOn(std::uint16_t offset, std::span<const unsigned> pins) {
  for (const unsigned pin : pins) {
    if (kSignalPins[pin - 1].offset == offset) {
      return true;
    }
  }
  return false;
}
constexpr std::uint8_t WithPinLevels(std::uint16_t offset, std::uint8_t register_value,
                                     std::span<const unsigned> pins, std::span<const int> levels) {
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const ConnectorPin& pin = kSignalPins[pins[i] - 1];
    if (pin.offset == offset) {
      register_value = pin.WithLevel(register_value, levels[i] != 0);
    }
  }
  return register_value;
}

}  // namespace portio
