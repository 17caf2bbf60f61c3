#include "auto_backend.hpp"

#include "diagnostics.hpp"
#include "parport_inventory.hpp"
#include "portio_internal/port_error.hpp"
#include "ppdev_location.hpp"

namespace portio {

AutoBackend::AutoBackend(SystemTree tree, EnvironmentLookup environment)
    : tree_(std::move(tree)), environment_(std::move(environment)), ppdev_(tree_, environment_) {}

DirectBackend& AutoBackend::Direct() {
  if (!direct_) {
    direct_ = std::make_unique<DirectBackend>(tree_, environment_);
  }
  return *direct_;
}

void AutoBackend::Write(std::uint16_t address, std::uint8_t value) {
  Through(address, [&](PortBackend& backend) {
    backend.Write(address, value);
    return std::uint8_t{0};
  });
}

std::uint8_t AutoBackend::Read(std::uint16_t address) {
  return Through(address, [&](PortBackend& backend) { return backend.Read(address); });
}

Backend AutoBackend::WayTo(std::uint16_t base) const {
  const auto found = FindRegister(base);
  if (!found) {
    return Backend::kAuto;
  }
  const std::lock_guard lock(choosing_);
  const PortBackend* chosen = chosen_[found->port];
  if (chosen == nullptr) {
    return Backend::kAuto;
  }
  return chosen == &ppdev_ ? Backend::kPpdev : Backend::kDirect;
}

void AutoBackend::Prepare(std::uint16_t base) {
  const auto found = FindRegister(base);
  if (!found) {
    return;
  }
  const std::lock_guard lock(choosing_);
  if (chosen_[found->port] != nullptr) {
    return;
  }
  const PpdevLocation location = LocatePpdevDevice(tree_, environment_, found->base);
  if (location.device && (location.node_exists || location.device->from_setting)) {
    chosen_[found->port] = &ppdev_;
    ppdev_.Prepare(base);
  }
}

std::unique_ptr<ChildWriter> AutoBackend::WriterForChild(std::uint16_t base) {
  std::unique_ptr<ChildWriter> writer;
  Through(base, [&](PortBackend& backend) {
    writer = backend.WriterForChild(base);
    return std::uint8_t{0};
  });
  return writer;
}

template <typename Access>
std::uint8_t AutoBackend::Through(std::uint16_t address, Access access) {
  const auto found = FindRegister(address);
  if (!found) {
    throw PortError(NoRegisterAt(tree_, address), ErrorKind::kNotFound);
  }
  std::unique_lock lock(choosing_);
  if (PortBackend* backend = chosen_[found->port]) {
    lock.unlock();
    return access(*backend);
  }
  const PpdevLocation location = LocatePpdevDevice(tree_, environment_, found->base);
  if (location.device && (location.node_exists || location.device->from_setting)) {
    // The port has a device: ppdev it is, and its failures are the answer.
    chosen_[found->port] = &ppdev_;
    lock.unlock();
    return access(ppdev_);
  }
  const std::string ppdev_reason =
      location.device ? diagnostics::PpdevNodeMissing(found->base, location.device->node)
                      : location.why_none;
  // A wrong PORTIO_DIRECT_FORCE refuses direct I/O here, not ppdev above.
  DirectBackend* direct = nullptr;
  std::string direct_refused;
  ErrorKind direct_kind = ErrorKind::kFailed;
  try {
    direct = &Direct();
  } catch (const PortError& refused) {
    direct_refused = refused.what();
    direct_kind = refused.Kind();
  }
  if (direct != nullptr && !location.device && !direct->Listed(*found)) {
    // No way can work: one short answer with one list of the ports there are.
    throw PortError(diagnostics::NoPortAnywhere(found->base, ListKnownPorts(tree_)),
                    ErrorKind::kNotFound);
  }
  if (direct == nullptr) {
    throw PortError(diagnostics::NoWayToPort(address, ppdev_reason, direct_refused), direct_kind);
  }
  // Direct I/O is taken only once an access through it has worked; until
  // then the lock keeps a second thread from choosing at the same time.
  try {
    const std::uint8_t result = access(*direct);
    chosen_[found->port] = direct;
    return result;
  } catch (const PortError& direct_failure) {
    // Direct I/O was the last way left: its failure is the kind.
    throw PortError(diagnostics::NoWayToPort(address, ppdev_reason, direct_failure.what()),
                    direct_failure.Kind());
  }
}

}  // namespace portio
