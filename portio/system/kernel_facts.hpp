#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_tree.hpp"

// What the kernel says about the ways to a port, beyond the ports themselves:
// modules, a port's modes, kernel lockdown, the process's raw-I/O capability.
// Only reads files.
namespace portio {

// /sys/module/NAME: loaded as a module or built into the kernel.
bool ModuleLoaded(const SystemTree& tree, std::string_view module);

// The modes a port can work in ("PCSPP", "TRISTATE", "EPP"), from
// /proc/sys/dev/parport/NAME/modes.
std::vector<std::string> ParportModes(const SystemTree& tree, std::string_view parport_name);

// The interrupt line of a port, from /proc/sys/dev/parport/NAME/irq: -1
// when it has none (parport_pc was loaded without irq=); nothing when the
// kernel does not say.
std::optional<int> ParportIrq(const SystemTree& tree, std::string_view parport_name);

// The kernel lockdown in force: "none", "integrity" or "confidentiality";
// empty when the kernel has no lockdown.
std::string KernelLockdown(const SystemTree& tree);
// Whether a lockdown mode refuses ioperm to every process, root too:
// "integrity" and "confidentiality" do.
bool LockdownRefusesPortIo(std::string_view lockdown);

// CAP_SYS_RAWIO in the effective set of /proc/self/status: ioperm may be asked.
bool HasRawIoCapability(const SystemTree& tree);

}  // namespace portio
