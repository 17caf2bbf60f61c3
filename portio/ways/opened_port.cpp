#include "opened_port.hpp"

#include "access_diagnostics.hpp"
#include "access_trace.hpp"
#include "claimed_parport.hpp"
#include "diagnostics.hpp"
#include "parport_inventory.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"
#include "register_rules.hpp"

namespace portio {
namespace {

// A port outside the three conventional addresses, or one named by its
// device: reached through that ppdev device alone.
class DeviceBackend final : public PortBackend {
 public:
  DeviceBackend(const SystemTree& tree, diagnostics::DeviceOrigin device)
      : base_(device.base), port_(tree, std::move(device)) {}

  void Write(std::uint16_t address, std::uint8_t value) override {
    port_.Write(static_cast<std::uint16_t>(address - base_), value);
  }
  std::uint8_t Read(std::uint16_t address) override {
    return port_.Read(static_cast<std::uint16_t>(address - base_));
  }
  Backend WayTo(std::uint16_t) const override { return Backend::kPpdev; }
  std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t) override {
    return WriterOf(port_, base_);
  }

 private:
  std::uint16_t base_;
  ClaimedParport port_;
};

// The base address of the port the kernel has behind a device node, or 0.
std::uint16_t BaseOfDevice(const SystemTree& tree, std::string_view node) {
  const auto port = FindParportByNode(ListParports(tree), node);
  return port ? port->base : 0;
}

}  // namespace

std::uint8_t OpenedPort::Read(std::uint16_t offset) {
  std::optional<std::uint8_t> value;
  ReadInto(offset, value);
  return *value;
}

void OpenedPort::ReadInto(std::uint16_t offset, std::optional<std::uint8_t>& value) {
  const auto address = static_cast<std::uint16_t>(base_ + offset);
  OpenTrace();
  value = AsRead(offset, backend_->Read(address));
  TraceIn(address, *value);
}

void OpenedPort::Write(std::uint16_t offset, std::uint8_t value) {
  const auto address = static_cast<std::uint16_t>(base_ + offset);
  // As at PortOut: no way to the port sees a write no port may get.
  CheckWrite(offset, address, value);
  OpenTrace();
  backend_->Write(address, value);
  TraceOut(address, value);
}

namespace {

// The way made for a conventional base, ready for its first access.
OpenedPort Prepared(std::uint16_t base, std::string_view way) {
  OpenedPort port(base, MakeBackend(way));
  port.Prepare();
  return port;
}

}  // namespace

OpenedPort OpenPort(const PortRequest& request, std::string_view backend, const SystemTree& tree) {
  const std::string_view way = backend.empty() ? ConfiguredBackendName() : backend;
  const bool by_device = !request.device.empty();
  const std::uint16_t base =
      by_device ? BaseOfDevice(tree, request.device) : request.base.value_or(0);
  if (way == "sim") {
    if (by_device || !IsConventionalBase(base)) {
      throw PortError(diagnostics::SimHasOnlyConventional(), ErrorKind::kNotFound);
    }
    return Prepared(base, way);
  }
  if (way == "direct") {
    if (!IsConventionalBase(base)) {
      throw PortError(diagnostics::DirectOnlyConventionalBases(base), ErrorKind::kInvalid);
    }
    return Prepared(base, way);
  }
  if (!by_device && IsConventionalBase(base)) {
    // The library's own way, with its PORTIO_PORT_0x... mappings.
    return Prepared(base, way);
  }
  if (way != "auto" && way != "ppdev") {
    return Prepared(base, way);  // throws: not a way
  }
  std::string node = request.device;
  if (!by_device) {
    const auto port = FindParportByBase(ListParports(tree), base);
    if (!port) {
      throw PortError(diagnostics::NoPortAtAddress(base, ListKnownPorts(tree)),
                      ErrorKind::kNotFound);
    }
    node = port->node;
  }
  return OpenedPort(
      base, std::make_unique<DeviceBackend>(tree, diagnostics::DeviceOrigin{node, base, false}));
}

}  // namespace portio
