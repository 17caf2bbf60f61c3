#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "portio/port_addresses.hpp"

namespace portio {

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

}  // namespace portio
