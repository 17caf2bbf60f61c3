/*
 * Turns addresses and register bytes into the text that messages show, and a parport node's name
 * into the base address simulated for it.
 */
#include "portio_internal/port_addresses.hpp"

#include "portio_internal/text.hpp"

namespace portio {

std::optional<std::uint16_t> SimulatedBaseOfDevice(std::string_view node) {
  constexpr std::string_view kPrefix = "/dev/parport";
  if (!node.starts_with(kPrefix)) {
    return std::nullopt;
  }
  const auto index = ParseUnsigned(node.substr(kPrefix.size()), 10);
  // The node's number is an index into the table: "/dev/parport1" gives its second entry, and a
  // number past the end gives nothing.
  if (!index || *index >= kConventionalBases.size()) {
    return std::nullopt;
  }
  return kConventionalBases[*index];
}

std::string FormatAddress(std::uint16_t address) {
  return FormatHex(address, 3);
}

std::vector<std::string> FormattedConventionalBases() {
  std::vector<std::string> bases;
  for (const std::uint16_t base : kConventionalBases) {
    bases.push_back(FormatAddress(base));
  }
  return bases;
}

std::string FormatByte(std::uint8_t value) {
  return FormatHex(value, 2);
}

}  // namespace portio
