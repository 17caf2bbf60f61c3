/*
 * Gathers everything that could pass for a parallel port into one list, source by source: kernel
 * ports, firmware-only ports, unserved PCI cards, USB printer nodes and the simulated port. The
 * order of the blocks is the order of the result. Each block fills only the fields its source can
 * answer and leaves the others at their defaults, so an unset base or firmware value means that
 * the question does not apply.
 */
#include "port_listing.hpp"

#include <sys/stat.h>

#include "kernel_facts.hpp"
#include "parport_inventory.hpp"
#include "pci_cards.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/text.hpp"

namespace portio {
namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<ListedPort> ListAllPorts(const SystemTree& tree, const UserIdentity& user,
                                     const std::string& sim_file) {
  std::vector<ListedPort> listed;
  for (const ParportEntry& port : ListParports(tree)) {
    ListedPort entry;
    entry.name = port.name;
    entry.base = port.base;
    entry.node = port.node;
    entry.access = AccessOf(tree, port.node, user);
    entry.modes = ParportModes(tree, port.name);
    // Not const, so that the strings can be moved into the entry below.
    ParportUse use = ReadParportUse(tree, port.name);
    entry.holder = std::move(use.active);
    entry.drivers = std::move(use.registered);
    entry.firmware = FirmwareListsParallelPort(tree, port.base);
    listed.push_back(std::move(entry));
  }
  for (const KnownPort& known : ListKnownPorts(tree)) {
    // A known port with a node belongs to a parport driver and came from the first loop; taking it
    // here would list it twice.
    if (known.node.empty()) {
      ListedPort entry;
      entry.kind = ListedPort::Kind::kFirmwareOnly;
      entry.base = known.base;
      entry.firmware = true;
      listed.push_back(std::move(entry));
    }
  }
  for (UnservedPciCard& card : ListUnservedPciCards(tree)) {
    ListedPort entry;
    entry.kind = ListedPort::Kind::kUnboundCard;
    entry.name = std::move(card.address);
    // An empty name would look like a registered driver, so a card with none keeps an empty list.
    if (!card.driver.empty()) {
      entry.drivers.push_back(std::move(card.driver));
    }
    listed.push_back(std::move(entry));
  }
  for (const std::string& node : ListDeviceNodes(tree, "/dev/usb", "lp")) {
    ListedPort entry;
    entry.kind = ListedPort::Kind::kUsbPrinter;
    entry.name = BaseName(node);
    entry.node = node;
    entry.access = AccessOf(tree, node, user);
    listed.push_back(std::move(entry));
  }
  // The simulated port is one file with a port at each conventional base:
  // an entry for each, as each is opened.
  struct stat status {};
  // The path is used as given, not moved under the tree's root. lstat looks at a symbolic link
  // itself, so a link fails the regular-file test below and is shown as denied.
  if (!sim_file.empty() && ::lstat(sim_file.c_str(), &status) == 0) {
    for (const std::uint16_t base : kConventionalBases) {
      ListedPort entry;
      entry.kind = ListedPort::Kind::kSimulated;
      entry.name = "sim";
      entry.base = base;
      entry.node = sim_file;
      entry.access = status.st_uid == user.uid && S_ISREG(status.st_mode) ? NodeAccess::kReadWrite
                                                                          : NodeAccess::kDenied;
      listed.push_back(std::move(entry));
    }
  }
  return listed;
}

}  // namespace portio
