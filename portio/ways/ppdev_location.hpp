#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "diagnostics.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"

namespace portio {

// Which ppdev device serves a base address: the one the mapping setting
// names, else the /dev/parportN whose base address it is; or why there is none.
struct PpdevLocation {
  std::optional<diagnostics::DeviceOrigin> device;
  bool node_exists = false;
  std::string why_none;  // the "no port" diagnostic, when there is no device
};

PpdevLocation LocatePpdevDevice(const SystemTree& tree, const EnvironmentLookup& environment,
                                std::uint16_t base);

// The "no port" diagnostic for an address that is none of the nine registers.
std::string NoRegisterAt(const SystemTree& tree, std::uint16_t address);

}  // namespace portio
