#include "ppdev_backend.hpp"

#include "portio_internal/port_error.hpp"
#include "ppdev_location.hpp"

namespace portio {

void PpdevBackend::Write(std::uint16_t address, std::uint8_t value) {
  const PortRegister found = Located(address);
  Port(found).Write(found.offset, value);
}

std::uint8_t PpdevBackend::Read(std::uint16_t address) {
  const PortRegister found = Located(address);
  return Port(found).Read(found.offset);
}

void PpdevBackend::Prepare(std::uint16_t base) {
  Port(Located(base));
}

std::unique_ptr<ChildWriter> PpdevBackend::WriterForChild(std::uint16_t base) {
  const PortRegister found = Located(base);
  return WriterOf(Port(found), found.base);
}

PortRegister PpdevBackend::Located(std::uint16_t address) const {
  const auto found = FindRegister(address);
  if (!found) {
    throw PortError(NoRegisterAt(tree_, address), ErrorKind::kNotFound);
  }
  return *found;
}

// A port once claimed is never let go while the backend lives, so the
// reference stays good after the lock is left and accesses run side by side.
const ClaimedParport& PpdevBackend::Port(const PortRegister& found) {
  const std::lock_guard lock(claiming_);
  std::unique_ptr<ClaimedParport>& port = ports_[found.port];
  if (!port) {
    PpdevLocation location = LocatePpdevDevice(tree_, environment_, found.base);
    if (!location.device) {
      throw PortError(location.why_none, ErrorKind::kNotFound);
    }
    // A second claim of the same device would be refused as if another
    // program held it: say that it is this one, through another address.
    for (const std::unique_ptr<ClaimedParport>& other : ports_) {
      if (other && other->Device().node == location.device->node) {
        throw PortError(diagnostics::HeldByThisProcess(*location.device, other->Device()),
                        ErrorKind::kBusy);
      }
    }
    port = std::make_unique<ClaimedParport>(tree_, std::move(*location.device));
  }
  return *port;
}

}  // namespace portio
