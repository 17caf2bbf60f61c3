#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The words for what keeps a user from a port before anything is tried:
// group membership not yet in force, kernel lockdown.
namespace portio::diagnostics {

// How to take ppdev instead of direct I/O, ending every message that offers it.
inline constexpr std::string_view kPpdevWay =
    "PORTIO_BACKEND=ppdev, con los módulos parport_pc y ppdev cargados y su usuario en el grupo "
    "lp.";

// The user is in the node's group in /etc/group, but this login predates it.
std::string GroupNotYetEffective(std::string_view node, std::string_view group);
// ioperm is refused to everyone, root too, while the kernel is locked down.
std::string KernelLockedDown(std::uint16_t address, std::string_view mode);

// Direct I/O asked for a port outside the three conventional addresses.
std::string DirectOnlyConventionalBases(std::uint16_t base);
// A USB printer-class adapter, which a user may take for a parallel port.
std::string UsbPrinterAdapter(std::string_view node);

}  // namespace portio::diagnostics
