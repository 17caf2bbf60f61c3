#include "direct_backend.hpp"

#include <cerrno>
#include <cstdint>

#include "diagnostics.hpp"
#include "kernel_facts.hpp"
#include "parport_inventory.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/port_io_instructions.hpp"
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

std::unique_ptr<ChildWriter> DirectBackend::WriterForChild(std::uint16_t base) {
  class Writer final : public ChildWriter {
   public:
    void Write(std::uint16_t address, std::uint8_t value) override {
#if PORTIO_HAS_PORT_IO
      outb(value, address);
#else
      static_cast<void>(address);
      static_cast<void>(value);
#endif
    }
  };
  EnsureGranted(Located(base));
  EnsureGranted(Located(static_cast<std::uint16_t>(base + kControlOffset)));
  return std::make_unique<Writer>();
}

PortRegister DirectBackend::Located(std::uint16_t address) const {
  const auto found = FindRegister(address);
  if (!found) {
    throw PortError(NoRegisterAt(tree_, address), ErrorKind::kNotFound);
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
  const bool listed = Listed(found);
  // Asked also where no port is listed, so that one message gives every
  // problem; ioperm only grants, it never touches the port.
  const int refused = ::ioperm(address, 1, 1) == 0 ? 0 : errno;
  if (!listed) {
    if (refused == 0) {
      ::ioperm(address, 1, 0);
    }
    const std::string not_listed =
        diagnostics::NotListedByFirmware(found.base, ListKnownPorts(tree_));
    throw PortError(refused == 0 ? not_listed
                                 : diagnostics::NotListedAndRefused(
                                       not_listed, IopermRefusal(tree_, address, refused)),
                    ErrorKind::kNotFound);
  }
  if (refused != 0) {
    throw PortError(IopermRefusal(tree_, address, refused), ErrorKind::kPermission);
  }
  t_granted_registers = static_cast<std::uint16_t>(t_granted_registers | RegisterBit(found));
#else
  throw PortError(diagnostics::DirectIoUnavailable(address));
#endif
}

// Reads only: nothing is written to the port to find out whether it is there.
bool DirectBackend::Listed(const PortRegister& found) {
  const std::lock_guard lock(checking_);
  if (!listed_[found.port]) {
    listed_[found.port] = forced_[found.port] || FirmwareListsParallelPort(tree_, found.base);
  }
  return listed_[found.port];
}

}  // namespace portio
