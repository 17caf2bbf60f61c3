#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "diagnostics.hpp"
#include "lptctl/invocation.hpp"
#include "system_tree.hpp"
#include "user_access.hpp"

// list and doctor: what the system says about its ports, from the port
// library's inventory and diagnostics. Neither writes to a port.
namespace lptctl {

// Everything list and doctor learn about the machine; tests pass a prepared
// tree, a user of their own and answers for the two system calls.
struct SystemView {
  portio::SystemTree tree;
  portio::UserIdentity user;
  std::string sim_file;
  bool has_port_io = false;  // the processor has I/O instructions (x86)
  // 0 if ioperm grants the port's registers (released at once), else errno.
  std::function<int(std::uint16_t base)> probe_ioperm;
  // "" if the device can be claimed (and is released at once), else why not.
  std::function<std::string(const portio::diagnostics::DeviceOrigin&)> try_claim;
};
SystemView MachineView();

struct CommandOutput {
  int status = 0;
  std::string out;
  std::string err;
};

CommandOutput RunList(const Invocation& invocation, const SystemView& system);
CommandOutput RunDoctor(const Invocation& invocation, const SystemView& system);

}  // namespace lptctl
