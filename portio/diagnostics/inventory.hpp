#pragma once

#include <string>
#include <vector>

#include "port_listing.hpp"
#include "system_view.hpp"

// What lptctl list prints: every port the system has, and what the user
// should know of the list as a whole. Reads only; creates nothing.
namespace portio::diagnostics {

struct Inventory {
  std::vector<ListedPort> ports;
  // One sentence each: a USB adapter is no parallel port, a PCI card lacks
  // its driver, a setting is wrong, the simulated port's file cannot be
  // used, no port at all (and how to do without).
  std::vector<std::string> notes;
};

Inventory TakeInventory(const SystemView& view);

}  // namespace portio::diagnostics
