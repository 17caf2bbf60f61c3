#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portio {

// The three conventional base addresses of a PC parallel port.
inline constexpr std::array<std::uint16_t, 3> kConventionalBases{0x378, 0x278, 0x3BC};

// Registers of a standard parallel port, as offsets from its base address.
inline constexpr std::uint16_t kDataOffset = 0;
inline constexpr std::uint16_t kStatusOffset = 1;
inline constexpr std::uint16_t kControlOffset = 2;
inline constexpr std::uint16_t kRegisterCount = 3;
// The bits of the control register that drive pins (1, 14, 16 and 17).
inline constexpr std::uint8_t kControlPinBits = 0x0F;
// The control bit that makes inputs of the data lines on a bidirectional port.
inline constexpr std::uint8_t kReverseBit = 0x20;

// One of the nine registers of the three conventional ports.
struct PortRegister {
  std::size_t port;      // index into kConventionalBases
  std::uint16_t base;    // the port's base address
  std::uint16_t offset;  // kDataOffset, kStatusOffset or kControlOffset
  std::size_t Index() const { return port * kRegisterCount + offset; }  // 0..8
};

inline constexpr std::size_t kRegisterSlots = kConventionalBases.size() * kRegisterCount;

// The register at an address, or nothing for an address that is none of them.
constexpr std::optional<PortRegister> FindRegister(std::uint16_t address) {
  for (std::size_t port = 0; port < kConventionalBases.size(); ++port) {
    const unsigned offset = static_cast<unsigned>(address) - kConventionalBases[port];
    if (offset < kRegisterCount) {
      return PortRegister{port, kConventionalBases[port], static_cast<std::uint16_t>(offset)};
    }
  }
  return std::nullopt;
}

// True for the three base addresses themselves: 0x378, not 0x379.
constexpr bool IsConventionalBase(std::uint16_t address) {
  const auto found = FindRegister(address);
  return found && found->offset == kDataOffset;
}

// The simulated port's base behind a kernel device node: /dev/parport0, 1
// and 2 are 0x378, 0x278 and 0x3BC, as a machine with the three classic
// ports numbers them, so a program written for its kernel's numbers runs
// unchanged on the simulation. Nothing for any other node.
std::optional<std::uint16_t> SimulatedBaseOfDevice(std::string_view node);

// "0x378", "0x3bc": lower-case hex, at least three digits.
std::string FormatAddress(std::uint16_t address);
// The conventional base addresses so written, in their order, for a list in words.
std::vector<std::string> FormattedConventionalBases();
// "0x08": lower-case hex, two digits.
std::string FormatByte(std::uint8_t value);

}  // namespace portio
