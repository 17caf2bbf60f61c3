#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "access_diagnostics.hpp"
#include "device_origin.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"

namespace portio {

// Which ppdev device serves a base address: the one the mapping setting
// names, else the /dev/parportN whose base address it is; or why there is none.
struct PpdevLocation {
  std::optional<DeviceOrigin> device;
  bool node_exists = false;
  std::string why_none;  // the "no port" diagnostic, when there is no device
};

// Throws PortError for a mapping setting that names no device path.
PpdevLocation LocatePpdevDevice(const SystemTree& tree, const EnvironmentLookup& environment,
                                std::uint16_t base);

using diagnostics::NoRegisterAt;

}  // namespace portio
