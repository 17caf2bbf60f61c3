/*
 * Drives one conventional port with inb and outb, once the port is known to be listed and the
 * calling thread has ioperm's grant. Write, Read and SetDataReversed first go through
 * EnsureGranted, which looks in a per-thread bit set and calls Grant only for a register whose bit
 * is missing. SetDataReversed records the direction in reversed_, which Write consults for control
 * writes.
 */
#include "direct_backend.hpp"

#include <cerrno>
#include <cstdint>

#include "diagnostics.hpp"
#include "kernel_facts.hpp"
#include "parport_inventory.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/port_io_instructions.hpp"

namespace portio {
namespace {

// The registers this thread has been granted, one bit each of the nine
// registers of the three conventional ports.
thread_local std::uint16_t t_granted_registers = 0;
// RegisterBit casts to 16 bits: a slot past bit 15 would become 0, and its register would be asked
// for again at every access.
static_assert(kRegisterSlots <= 16);

std::size_t PortIndex(std::uint16_t base) {
  return FindRegister(base)->port;
}

std::uint16_t RegisterBit(std::size_t port, std::uint16_t offset) {
  // Port 1, offset 2, with three registers a port: bit 1 * 3 + 2 = 5, so 0x20.
  return static_cast<std::uint16_t>(1u << (port * kRegisterCount + offset));
}

}  // namespace

bool DirectIoListed(const SystemTree& tree, const EnvironmentLookup& environment,
                    std::uint16_t base) {
  // Read before the firmware's list, so an unusable PORTIO_DIRECT_FORCE throws even for a listed
  // port.
  const ForcedBases forced = DirectForcedBases(environment);
  return forced[PortIndex(base)] || FirmwareListsParallelPort(tree, base);
}

DirectBackend::DirectBackend(SystemTree tree, std::uint16_t base, bool listed)
    : tree_(std::move(tree)), base_(base), port_(PortIndex(base)) {
  if (!listed) {
    const std::string not_listed = diagnostics::NotListedByFirmware(base, ListKnownPorts(tree_));
#if PORTIO_HAS_PORT_IO
    const int refused = ::ioperm(base, 1, 1) == 0 ? 0 : errno;
    if (refused == 0) {
      ::ioperm(base, 1, 0);
    } else {
      throw PortError(
          diagnostics::NotListedAndRefused(not_listed, IopermRefusal(tree_, base, refused)),
          ErrorKind::kNotFound, refused, ErrorFacts{.port = base});
    }
#endif
    throw PortError(not_listed, ErrorKind::kNotFound, 0, ErrorFacts{.port = base});
  }
  for (std::uint16_t offset = 0; offset < kRegisterCount; ++offset) {
    EnsureGranted(offset);
  }
}

void DirectBackend::Write(std::uint16_t offset, std::uint8_t value) {
  EnsureGranted(offset);
  // Without this, a control value lacking the bit would turn the data lines back to outputs while
  // reversed_ still says true.
  if (offset == kControlOffset && reversed_.load(std::memory_order_relaxed)) {
    value = static_cast<std::uint8_t>(value | kReverseBit);
  }
#if PORTIO_HAS_PORT_IO
  outb(value, static_cast<std::uint16_t>(base_ + offset));
#else
  static_cast<void>(value);
#endif
}

void DirectBackend::SetDataReversed(bool reversed) {
  EnsureGranted(kDataOffset);
  EnsureGranted(kControlOffset);
#if PORTIO_HAS_PORT_IO
  const auto control = static_cast<std::uint16_t>(base_ + kControlOffset);
  const auto forward = static_cast<std::uint8_t>(inb(control) & ~kReverseBit);
  if (!reversed) {
    outb(forward, control);
    reversed_.store(false, std::memory_order_relaxed);
    return;
  }
  const std::uint8_t latch = inb(base_);
  outb(static_cast<std::uint8_t>(forward | kReverseBit), control);
  bool floated = false;
  // The patterns are complements, so lines held at fixed levels match at most one of them, and a
  // single mismatch proves that they floated. Lines reading 0xFF differ from both.
  for (const std::uint8_t pattern : {std::uint8_t{0x55}, std::uint8_t{0xAA}}) {
    outb(pattern, base_);
    floated = floated || inb(base_) != pattern;
  }
  outb(latch, base_);
  if (!floated) {
    outb(forward, control);
    throw PortError(diagnostics::DataLinesCannotBeInputs(FormatAddress(base_),
                                                         diagnostics::LinesKeptTheWrittenValues()),
                    ErrorKind::kInvalid);
  }
  reversed_.store(true, std::memory_order_relaxed);
#else
  static_cast<void>(reversed);
  throw PortError(diagnostics::DirectIoUnavailable(base_));
#endif
}

std::uint8_t DirectBackend::Read(std::uint16_t offset) {
  EnsureGranted(offset);
#if PORTIO_HAS_PORT_IO
  return inb(static_cast<std::uint16_t>(base_ + offset));
#else
  // Not reached: without port I/O no grant bit is ever set, so EnsureGranted has already thrown.
  return 0xFF;
#endif
}

void DirectBackend::EnsureGranted(std::uint16_t offset) const {
  if ((t_granted_registers & RegisterBit(port_, offset)) == 0) {
    Grant(offset);
  }
}

void DirectBackend::Grant(std::uint16_t offset) const {
  const auto address = static_cast<std::uint16_t>(base_ + offset);
#if PORTIO_HAS_PORT_IO
  if (::ioperm(address, 1, 1) != 0) {
    const int error = errno;
    throw PortError(IopermRefusal(tree_, address, error), ErrorKind::kPermission, error,
                    ErrorFacts{.port = base_});
  }
  // Recorded only after ioperm succeeds, so a refused register is asked for again at the next
  // access.
  t_granted_registers =
      static_cast<std::uint16_t>(t_granted_registers | RegisterBit(port_, offset));
#else
  throw PortError(diagnostics::DirectIoUnavailable(address));
#endif
}

}  // namespace portio
