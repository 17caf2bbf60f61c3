#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_tree.hpp"

namespace portio {

// A port the kernel's parport driver has, from /proc/sys/dev/parport.
struct ParportEntry {
  std::string name;  // "parport1"
  std::uint16_t base = 0;
  std::string node;  // "/dev/parport1", the ppdev device of that port
};

// A range of I/O addresses.
struct IoRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  bool Contains(std::uint16_t address) const { return first <= address && address <= last; }
};

// A port anyone on the system knows of, for the lists in messages.
struct KnownPort {
  std::uint16_t base = 0;
  std::string node;  // empty when no parport driver has it
};

// The first field of a base-addr file ("888\t0\n"): decimal.
std::optional<std::uint16_t> ParseBaseAddr(std::string_view text);
// True when one of the ids of a PnP device (one a line) is PNP0400 or PNP0401.
bool IsParallelPortPnpId(std::string_view ids);
// The "io 0x378-0x37f" lines of a PnP device's resources file.
std::vector<IoRange> ParsePnpIoRanges(std::string_view resources);
// The ranges /proc/ioports gives to the parport driver ("0378-037a : parport1").
std::vector<IoRange> ParseIoportsParallelRanges(std::string_view ioports);

// The base address of one port of the kernel ("parport1"), from its own
// entry alone; nothing when the kernel has no such port.
std::optional<std::uint16_t> ReadParportBase(const SystemTree& tree, std::string_view name);

// The kernel's parallel ports, in the kernel's order. Matched by base address,
// never by position: the kernel numbers them as it finds them.
std::vector<ParportEntry> ListParports(const SystemTree& tree);
std::optional<ParportEntry> FindParportByBase(const std::vector<ParportEntry>& ports,
                                              std::uint16_t base);
// The port whose ppdev device is the node ("/dev/parport1").
std::optional<ParportEntry> FindParportByNode(const std::vector<ParportEntry>& ports,
                                              std::string_view node);

// "parport1" for "/dev/parport1": the name the kernel's lists use; empty for
// a node of another name.
std::string ParportNameOfNode(std::string_view node);

// Who uses a port now, from /proc/sys/dev/parport/NAME/devices/.
struct ParportUse {
  bool known = false;                   // the kernel's list of the port could be read
  std::string active;                   // the driver holding the port now; empty when none
  std::vector<std::string> registered;  // every driver registered on it: "lp", "ppdev1"
};
ParportUse ReadParportUse(const SystemTree& tree, std::string_view parport_name);

// The files that load a kernel module at every boot, one module name a line:
// /etc/modules and the modules-load.d directories ("lp" is loaded by
// /etc/modules-load.d/cups-filters.conf on Debian).
std::vector<std::string> FilesLoadingModule(const SystemTree& tree, std::string_view module);

// The I/O ranges the firmware (PnP ids PNP0400 / PNP0401) or the kernel's
// parport driver (/proc/ioports) gives to a parallel port. Only reads files.
std::vector<IoRange> ListedParallelRanges(const SystemTree& tree);
bool FirmwareListsParallelPort(const SystemTree& tree, std::uint16_t base);

// Every port known to the kernel or the firmware, with its device when it has one.
std::vector<KnownPort> ListKnownPorts(const SystemTree& tree);

// Device nodes in a directory whose names start with a prefix, sorted:
// ListDeviceNodes(tree, "/dev", "parport") gives "/dev/parport0", ...
std::vector<std::string> ListDeviceNodes(const SystemTree& tree, std::string_view directory,
                                         std::string_view prefix);
bool DeviceNodeExists(const SystemTree& tree, const std::string& node);

}  // namespace portio
