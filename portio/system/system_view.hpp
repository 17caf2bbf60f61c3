#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "device_origin.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"
#include "user_access.hpp"

namespace portio {

// Everything the inventory and the diagnosis learn about the machine, in one
// place: its files, the settings, the user, the simulated port's file and
// the two questions only a system call answers. Tests give a prepared tree,
// an environment and a user of their own, and answers for the system calls.
// Nothing here creates a file or writes to a port.
struct SystemView {
  SystemTree tree;
  EnvironmentLookup environment = ProcessEnvironment;
  UserIdentity user;
  // Where the simulated port's file is (or would be made); "" for none.
  std::string sim_file;
  // Why opening that file as the library does would fail; "" when it works.
  std::function<std::string()> sim_problem;
  bool has_port_io = false;  // the processor has I/O instructions (x86)
  // 0 if ioperm grants the port's registers (released at once), else errno.
  std::function<int(std::uint16_t base)> probe_ioperm;
  // "" if the device can be claimed (and is released at once), else why not.
  std::function<std::string(const DeviceOrigin& device)> try_claim;
};

// The machine the process runs on. The claim is asked through the ways to a
// port (a part above this one), so the caller gives it.
SystemView MachineView(std::function<std::string(const DeviceOrigin& device)> try_claim);

}  // namespace portio
