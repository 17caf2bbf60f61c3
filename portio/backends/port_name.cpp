/*
 * Turns a port name into a request holding either a base address or a device path, trying the
 * empty name, a path, a kernel port name and a number in that order.
 */
#include "port_name.hpp"

#include <string>

#include "diagnostics.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"

namespace portio {
namespace {

constexpr std::uint16_t kDefaultBase = 0x378;

// The prefix alone picks the radix: "0x378" is 0x378, but "378" is decimal, 0x17A.
std::optional<std::uint64_t> ParseAddress(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    return ParseUnsigned(text.substr(2), 16);
  }
  return ParseUnsigned(text, 10);
}

}  // namespace

PortRequest ParsePortName(std::string_view name) {
  if (name.empty()) {
    return PortRequest{kDefaultBase, ""};
  }
  if (name.starts_with("/")) {
    return PortRequest{std::nullopt, std::string(name)};
  }
  if (name.starts_with("parport") && ParseUnsigned(name.substr(7), 10)) {
    return PortRequest{std::nullopt, "/dev/" + std::string(name)};
  }
  const auto number = ParseAddress(name);
  if (!number) {
    throw PortError(diagnostics::NotAPortName(name), ErrorKind::kInvalid, 0,
                    ErrorFacts{.value = std::string(name)});
  }
  // Checked on the 64-bit number, before the cast: 0x10378 would otherwise be cut to 0x378 and
  // name another port.
  if (*number == 0 || *number > 0xFFFF) {
    throw PortError(diagnostics::NotAnIoAddress(name), ErrorKind::kInvalid, 0,
                    ErrorFacts{.value = std::string(name)});
  }
  return PortRequest{static_cast<std::uint16_t>(*number), ""};
}

}  // namespace portio
