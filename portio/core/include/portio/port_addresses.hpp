#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace portio {

// The three conventional base addresses of a PC parallel port.
inline constexpr std::array<std::uint16_t, 3> kConventionalBases{0x378, 0x278, 0x3BC};

// Registers of a standard parallel port, as offsets from its base address.
inline constexpr std::uint16_t kDataOffset = 0;
inline constexpr std::uint16_t kStatusOffset = 1;
inline constexpr std::uint16_t kControlOffset = 2;
inline constexpr std::uint16_t kRegisterCount = 3;

// "0x378", "0x03bc": lower-case hex, at least three digits.
std::string FormatAddress(std::uint16_t address);
// "0x08": lower-case hex, two digits.
std::string FormatByte(std::uint8_t value);

}  // namespace portio
