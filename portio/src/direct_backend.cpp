#include "direct_backend.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define PORTIO_HAS_PORT_IO 1
#else
#define PORTIO_HAS_PORT_IO 0
#endif

#include <cerrno>
#include <cstdint>

#include "diagnostics.hpp"
#include "parport_inventory.hpp"
#include "portio/port_error.hpp"
#include "ppdev_location.hpp"

namespace portio {
namespace {

// ioperm grants belong to the calling thread, so the registers granted are
// kept per thread: a thread that has not been granted a register asks for it
// itself instead of faulting on its first inb or outb.
thread_local std::uint16_t t_granted_registers = 0;
static_assert(kRegisterSlots <= 16);

std::uint16_t RegisterBit(const PortRegister& found) {
  return static_cast<std::uint16_t>(1u << found.Index());
}

}  // namespace

DirectBackend::DirectBackend(SystemTree tree, const EnvironmentLookup& environment)
    : tree_(std::move(tree)), forced_(DirectForcedBases(environment)) {}

void DirectBackend::Write(std::uint16_t address, std::uint8_t value) {
  EnsureGranted(Located(address));
#if PORTIO_HAS_PORT_IO
  outb(value, address);
#else
  static_cast<void>(value);
#endif
}

std::uint8_t DirectBackend::Read(std::uint16_t address) {
  EnsureGranted(Located(address));
#if PORTIO_HAS_PORT_IO
  return inb(address);
#else
  return 0xFF;
#endif
}

PortRegister DirectBackend::Located(std::uint16_t address) const {
  const auto found = FindRegister(address);
  if (!found) {
    throw PortError(NoRegisterAt(tree_, address));
  }
  return *found;
}

void DirectBackend::EnsureGranted(const PortRegister& found) {
  if ((t_granted_registers & RegisterBit(found)) == 0) {
    Grant(found);
  }
}

void DirectBackend::Grant(const PortRegister& found) {
  const auto address = static_cast<std::uint16_t>(found.base + found.offset);
#if PORTIO_HAS_PORT_IO
  CheckListed(found);
  if (::ioperm(address, 1, 1) != 0) {
    throw PortError(diagnostics::IopermRefused(address, errno));
  }
  t_granted_registers = static_cast<std::uint16_t>(t_granted_registers | RegisterBit(found));
#else
  throw PortError(diagnostics::DirectIoUnavailable(address));
#endif
}

// Reads only: nothing is written to the port to find out whether it is there.
// Runs once per register and thread, before its grant, so one lock will do.
void DirectBackend::CheckListed(const PortRegister& found) {
  const std::lock_guard lock(checking_);
  if (listed_[found.port]) {
    return;
  }
  if (!forced_[found.port] && !FirmwareListsParallelPort(tree_, found.base)) {
    throw PortError(diagnostics::NotListedByFirmware(found.base, ListKnownPorts(tree_)));
  }
  listed_[found.port] = true;
}

}  // namespace portio
