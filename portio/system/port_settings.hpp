#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "portio_internal/port_addresses.hpp"

namespace portio {

// Reads one environment variable: nullptr when unset. Tests pass their own.
using EnvironmentLookup = std::function<const char*(const char*)>;
const char* ProcessEnvironment(const char* name);

// PORTIO_PORT_0x378=/dev/parport2 binds a conventional base address to a
// device node, for add-in cards whose own address the window cannot name.
// The address may be spelt 0x378 or 0x3BC. Throws PortError for a value that
// is not an absolute device path.
std::optional<std::string> MappedDeviceNode(std::uint16_t base,
                                            const EnvironmentLookup& environment);
std::string MappingSettingName(std::uint16_t base);

// PORTIO_DIRECT_FORCE=0x3bc[,0x378...]: the base addresses at which direct
// I/O goes ahead although the firmware lists no parallel port there.
// Indexed like kConventionalBases. Throws PortError for a value it cannot use.
using ForcedBases = std::array<bool, kConventionalBases.size()>;
ForcedBases DirectForcedBases(const EnvironmentLookup& environment);
inline constexpr const char* kDirectForceSetting = "PORTIO_DIRECT_FORCE";

}  // namespace portio
