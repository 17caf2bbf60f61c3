/*
 * Reaches the ports through ppdev devices, each claimed at the first access that needs it and then
 * kept by the backend. Write and Read both go through Port, which checks the address and returns
 * the claimed device; Claim does the slow first step under a lock.
 */
#include "ppdev_backend.hpp"

#include "portio/port_error.hpp"
#include "ppdev_location.hpp"

namespace portio {
namespace {
constexpr bool kWriting = true;
constexpr bool kReading = false;
}  // namespace

void PpdevBackend::Write(std::uint16_t address, std::uint8_t value) {
  PortRegister found{};
  const ClaimedParport& port = Port(address, found, kWriting);
  port.Write(found.offset, value);
}

std::uint8_t PpdevBackend::Read(std::uint16_t address) {
  PortRegister found{};
  return Port(address, found, kReading).Read(found.offset);
}

const ClaimedParport& PpdevBackend::Port(std::uint16_t address, PortRegister& found, bool writing) {
  const auto located = FindRegister(address);
  if (!located) {
    throw PortError(NoRegisterAt(tree_, address));
  }
  found = *located;
  // Refused before the port is claimed: a write there is no access.
  if (writing && found.offset == kStatusOffset) {
    throw PortError(diagnostics::StatusRegisterIsReadOnly(address));
  }
  // Pairs with the release store in Claim: a thread that sees the pointer also sees the finished
  // ClaimedParport, without taking the lock.
  if (const ClaimedParport* port = claimed_[found.port].load(std::memory_order_acquire)) {
    return *port;
  }
  return Claim(found);
}

const ClaimedParport& PpdevBackend::Claim(const PortRegister& found) {
  const std::lock_guard lock(claiming_);
  // Checked again under the lock, as another thread may have claimed this port since the load in
  // Port.
  if (!owned_[found.port]) {
    PpdevLocation location = LocatePpdevDevice(tree_, environment_, found.base);
    if (!location.device) {
      // Nothing has been stored yet, so the next access searches again.
      throw PortError(location.why_none);
    }
    owned_[found.port] = std::make_unique<ClaimedParport>(tree_, std::move(*location.device));
    claimed_[found.port].store(owned_[found.port].get(), std::memory_order_release);
  }
  return *owned_[found.port];
}

}  // namespace portio
