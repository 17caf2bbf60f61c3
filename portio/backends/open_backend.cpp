#include "open_backend.hpp"

#include "diagnostics.hpp"
#include "direct_backend.hpp"
#include "parport_inventory.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "ppdev_backend.hpp"
#include "ppdev_location.hpp"
#include "sim_backend.hpp"

namespace portio {
namespace {

// The device serving a base address: at a conventional base the one its
// PORTIO_PORT_0x... setting names, else the kernel's port there.
DeviceOrigin DeviceAt(std::uint16_t base, const SystemTree& tree,
                      const EnvironmentLookup& environment) {
  if (IsConventionalBase(base)) {
    PpdevLocation location = LocatePpdevDevice(tree, environment, base);
    if (!location.device) {
      throw PortError(location.why_none, ErrorKind::kNotFound, 0, ErrorFacts{.port = base});
    }
    return std::move(*location.device);
  }
  const auto port = FindParportByBase(ListParports(tree), base);
  if (!port) {
    throw PortError(diagnostics::NoPortAtAddress(base, ListKnownPorts(tree)), ErrorKind::kNotFound,
                    0, ErrorFacts{.port = base});
  }
  return DeviceOrigin{port->node, base, false};
}

std::unique_ptr<PortBackend> Direct(std::uint16_t base, const SystemTree& tree,
                                    const EnvironmentLookup& environment) {
  if (!IsConventionalBase(base)) {
    throw PortError(diagnostics::DirectOnlyConventionalBases(base), ErrorKind::kNotFound, 0,
                    ErrorFacts{.port = base});
  }
  return std::make_unique<DirectBackend>(tree, base, DirectIoListed(tree, environment, base));
}

// Auto at a conventional base: ppdev where a device serves it, and its
// failures are the answer; else direct I/O, the last way left.
std::unique_ptr<PortBackend> Auto(std::uint16_t base, const SystemTree& tree,
                                  const EnvironmentLookup& environment) {
  PpdevLocation location = LocatePpdevDevice(tree, environment, base);
  if (location.device && (location.node_exists || location.device->from_setting)) {
    return std::make_unique<PpdevBackend>(tree, std::move(*location.device));
  }
  const std::string ppdev_reason = location.device
                                       ? diagnostics::PpdevNodeMissing(base, location.device->node)
                                       : location.why_none;
  bool listed = false;
  try {
    listed = DirectIoListed(tree, environment, base);
  } catch (const PortError& refused) {
    // A wrong PORTIO_DIRECT_FORCE refuses direct I/O alone.
    throw PortError(diagnostics::NoWayToPort(base, ppdev_reason, refused.what()), refused.Kind(),
                    refused.Errno(), refused.Facts());
  }
  if (!location.device && !listed) {
    // No way can work: one short answer with one list of the ports there are.
    throw PortError(diagnostics::NoPortAnywhere(base, ListKnownPorts(tree)), ErrorKind::kNotFound,
                    0, ErrorFacts{.port = base});
  }
  try {
    return std::make_unique<DirectBackend>(tree, base, listed);
  } catch (const PortError& direct_failure) {
    throw PortError(diagnostics::NoWayToPort(base, ppdev_reason, direct_failure.what()),
                    direct_failure.Kind(), direct_failure.Errno(), direct_failure.Facts());
  }
}

// The base address of the port the kernel has behind a device node
// ("/dev/parport1" is the kernel's parport1), or 0. Only that port's entry is
// read: an open by device lists no other port.
std::uint16_t BaseOfDevice(const SystemTree& tree, std::string_view node) {
  const std::string name = ParportNameOfNode(node);
  if (name.empty() || node != "/dev/" + name) {
    return 0;
  }
  return ReadParportBase(tree, name).value_or(0);
}

}  // namespace

PortAndBackend OpenBackend(const PortRequest& request, Backend asked, const SystemTree& tree,
                           const EnvironmentLookup& environment) {
  const bool by_device = !request.device.empty();
  PortAndBackend opened;
  if (asked == Backend::kSim) {
    // The simulated port's own kernel names, whatever devices the system has.
    opened.base =
        by_device ? SimulatedBaseOfDevice(request.device).value_or(0) : request.base.value_or(0);
  } else {
    opened.base = by_device ? BaseOfDevice(tree, request.device) : request.base.value_or(0);
  }
  const std::uint16_t base = opened.base;
  switch (asked) {
    case Backend::kSim:
      if (!IsConventionalBase(base)) {
        throw PortError(diagnostics::SimHasOnlyConventional(), ErrorKind::kNotFound, 0,
                        ErrorFacts{.port = base, .device = request.device});
      }
      opened.backend = std::make_unique<SimBackend>(base);
      break;
    case Backend::kDirect:
      opened.backend = Direct(base, tree, environment);
      break;
    case Backend::kAuto:
      if (!by_device && IsConventionalBase(base)) {
        opened.backend = Auto(base, tree, environment);
        break;
      }
      [[fallthrough]];
    case Backend::kPpdev:
      opened.backend =
          std::make_unique<PpdevBackend>(tree, by_device ? DeviceOrigin{request.device, base, false}
                                                         : DeviceAt(base, tree, environment));
      break;
  }
  return opened;
}

}  // namespace portio
