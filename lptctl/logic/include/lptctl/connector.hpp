#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lptctl {

// The three registers of a standard parallel port, by offset from its base.
enum class Register : std::uint16_t { kData = 0, kStatus = 1, kControl = 2 };

// One signal pin of the 25-pin connector and the register bit behind it.
// inverted: the hardware inverts the line, so the bit is the opposite of
// the electrical level.
struct ConnectorPin {
  int number;
  std::string_view name;
  Register reg;
  int bit;
  bool inverted;

  bool IsInput() const { return reg == Register::kStatus; }
  // The electrical level of the pin in a value of its register.
  bool LevelIn(std::uint8_t register_value) const {
    return (((register_value >> bit) & 1) != 0) != inverted;
  }
  // The register value with this pin at an electrical level.
  std::uint8_t WithLevel(std::uint8_t register_value, bool level) const {
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    return level != inverted ? static_cast<std::uint8_t>(register_value | mask)
                             : static_cast<std::uint8_t>(register_value & ~mask);
  }
};

// Pins 1 to 17 in order; 18 to 25 are ground.
inline constexpr std::array<ConnectorPin, 17> kSignalPins{{
    {1, "STROBE", Register::kControl, 0, true},
    {2, "D0", Register::kData, 0, false},
    {3, "D1", Register::kData, 1, false},
    {4, "D2", Register::kData, 2, false},
    {5, "D3", Register::kData, 3, false},
    {6, "D4", Register::kData, 4, false},
    {7, "D5", Register::kData, 5, false},
    {8, "D6", Register::kData, 6, false},
    {9, "D7", Register::kData, 7, false},
    {10, "ACK", Register::kStatus, 6, false},
    {11, "BUSY", Register::kStatus, 7, true},
    {12, "PAPER-OUT", Register::kStatus, 5, false},
    {13, "SELECT", Register::kStatus, 4, false},
    {14, "AUTOFD", Register::kControl, 1, true},
    {15, "ERROR", Register::kStatus, 3, false},
    {16, "INIT", Register::kControl, 2, false},
    {17, "SELECT-IN", Register::kControl, 3, true},
}};

inline constexpr int kFirstGroundPin = 18;
inline constexpr int kLastPin = 25;

// The signal pin with this number, or nothing for a ground pin or no pin.
constexpr std::optional<ConnectorPin> SignalPin(int number) {
  if (number < 1 || number > static_cast<int>(kSignalPins.size())) {
    return std::nullopt;
  }
  return kSignalPins[static_cast<std::size_t>(number - 1)];
}

}  // namespace lptctl
