#pragma once

#include <functional>
#include <string>

#include "port_checks.hpp"
#include "portio/port.h"
#include "system_view.hpp"

// Internal: the C objects of the inventory and the diagnosis made from any
// view of a system, so that tests can make them on prepared trees.
namespace portio::api {

portio_inventory* NewInventory(const SystemView& view);
// name and backend as portio_diagnose takes them. Throws PortError
// (kInvalid) for a name or backend that is none.
portio_diagnosis* NewDiagnosis(const char* name, int backend, unsigned flags,
                               const SystemView& view);

// The claim of a device through the ways to a port, released at once.
std::function<std::string(const DeviceOrigin& device)> MachineClaim();

}  // namespace portio::api
