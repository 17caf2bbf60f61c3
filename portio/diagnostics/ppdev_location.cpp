/*
 * Settles which device node serves a port address, trying the mapping setting first and the
 * system's own port list second.
 */
#include "ppdev_location.hpp"

#include "parport_inventory.hpp"

namespace portio {

PpdevLocation LocatePpdevDevice(const SystemTree& tree, const EnvironmentLookup& environment,
                                std::uint16_t base) {
  PpdevLocation location;
  // A mapping wins even when its node is missing; node_exists then tells the caller so.
  if (auto mapped = MappedDeviceNode(base, environment)) {
    location.device = DeviceOrigin{*mapped, base, true};
  } else if (auto port = FindParportByBase(ListParports(tree), base)) {
    location.device = DeviceOrigin{port->node, base, false};
  }
  if (location.device) {
    location.node_exists = DeviceNodeExists(tree, location.device->node);
    return location;
  }
  // No parport node at all gets its own message, which is also handed the /dev/usb lp nodes found.
  if (ListDeviceNodes(tree, "/dev", "parport").empty()) {
    location.why_none =
        diagnostics::NoParallelPortDevices(base, ListDeviceNodes(tree, "/dev/usb", "lp"));
  } else {
    location.why_none = diagnostics::NoPortAtAddress(base, ListKnownPorts(tree));
  }
  return location;
}

}  // namespace portio
