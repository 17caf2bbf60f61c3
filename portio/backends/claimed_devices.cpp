/*
 * Keeps one process-wide list of held devices, which a DeviceHold joins in its constructor and
 * leaves in its destructor, both matching by node under the same mutex.
 */
#include "claimed_devices.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "diagnostics.hpp"
#include "portio_internal/port_error.hpp"

namespace portio {
namespace {

struct HeldDevices {
  std::mutex mutex;
  std::vector<DeviceOrigin> devices;
};

HeldDevices& Held() {
  // Never destroyed: ports closed by other static objects at exit still
  // find it.
  static auto* const held = new HeldDevices;
  return *held;
}

}  // namespace

DeviceHold::DeviceHold(const DeviceOrigin& device) : device_(device) {
  HeldDevices& held = Held();
  const std::lock_guard lock(held.mutex);
  // Search and push_back share one lock, so two threads opening the same node cannot both find it
  // free.
  const auto same =
      std::find_if(held.devices.begin(), held.devices.end(),
                   [&](const DeviceOrigin& other) { return other.node == device.node; });
  if (same != held.devices.end()) {
    // Throwing here means the destructor never runs, so a refused hold cannot erase the holder's
    // entry.
    throw PortError(diagnostics::HeldByThisProcess(device, *same), ErrorKind::kBusy, 0,
                    FactsOf(device));
  }
  held.devices.push_back(device);
}

DeviceHold::~DeviceHold() {
  HeldDevices& held = Held();
  const std::lock_guard lock(held.mutex);
  const auto mine =
      std::find_if(held.devices.begin(), held.devices.end(),
                   [&](const DeviceOrigin& other) { return other.node == device_.node; });
  if (mine != held.devices.end()) {
    held.devices.erase(mine);
  }
}

}  // namespace portio
