#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "system_tree.hpp"
#include "user_access.hpp"

namespace portio {

// One thing a user might take for a parallel port, with what the system
// says about it.
struct ListedPort {
  enum class Kind { kParport, kFirmwareOnly, kUnboundCard, kUsbPrinter, kSimulated };
  Kind kind = Kind::kParport;
  // "parport1", "lp0", "sim", a card's bus address; empty for a firmware entry
  std::string name;
  std::optional<std::uint16_t> base;  // none for USB adapters and unbound cards
  std::string node;                   // "/dev/parport1", "/dev/usb/lp0", the simulated file
  NodeAccess access = NodeAccess::kMissing;
  std::vector<std::string> modes;    // "PCSPP", "TRISTATE", ...
  std::string holder;                // the driver or program that has the port now
  std::vector<std::string> drivers;  // every driver registered on it
  std::optional<bool> firmware;      // whether the firmware lists it; none where it cannot
};

// The kernel's ports in its order, then the ports only the firmware lists, the
// PCI cards no driver serves, the USB printer adapters and, when its file
// exists, the simulated port at each of its three bases. Only looks: creates nothing.
std::vector<ListedPort> ListAllPorts(const SystemTree& tree, const UserIdentity& user,
                                     const std::string& sim_file);

}  // namespace portio
