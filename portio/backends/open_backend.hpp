#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "port_backend.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"

namespace portio {

// The port a program asks for: by base address (any the kernel reports, not
// only the three conventional ones), or by a device node ("/dev/parport1").
struct PortRequest {
  std::optional<std::uint16_t> base;
  std::string device;
};

// A port found and its backend made, ready for its first access.
struct PortAndBackend {
  std::uint16_t base = 0;
  std::unique_ptr<PortBackend> backend;
};

// Finds the port of the request once, on the tree and settings given, and
// makes the backend asked for (auto chooses for that one port: ppdev where a
// device serves it, else direct I/O where the process may use it). Writes
// nothing to the port; ppdev claims it here, direct I/O is granted here.
// Every failure is thrown here as PortError, none is left for the first
// access.
PortAndBackend OpenBackend(const PortRequest& request, Backend asked, const SystemTree& tree,
                           const EnvironmentLookup& environment);

}  // namespace portio
