/*
 * Puts the shared register rules and the trace around a backend: a write is checked, sent, then
 * traced; a read is masked by AsRead, then traced unless it came through ReadUntraced.
 */
#include "opened_port.hpp"

#include "access_trace.hpp"
#include "register_rules.hpp"

namespace portio {

std::uint8_t OpenedPort::Read(std::uint16_t offset) {
  std::optional<std::uint8_t> value;
  ReadInto(offset, value);
  // ReadInto either throws or fills value, so the optional is never empty here.
  return *value;
}

void OpenedPort::ReadInto(std::uint16_t offset, std::optional<std::uint8_t>& value) {
  OpenTrace();
  value = AsRead(offset, backend_->Read(offset));
  TraceIn(static_cast<std::uint16_t>(base_ + offset), *value);
}

std::uint8_t OpenedPort::ReadUntraced(std::uint16_t offset) {
  return AsRead(offset, backend_->Read(offset));
}

void OpenedPort::TraceReading(std::uint16_t offset, std::uint8_t value) {
  OpenTrace();
  TraceIn(static_cast<std::uint16_t>(base_ + offset), value);
}

void OpenedPort::Write(std::uint16_t offset, std::uint8_t value) {
  const auto address = static_cast<std::uint16_t>(base_ + offset);
  // No backend sees a write no port may get.
  CheckWrite(offset, address, value);
  // Comes before the backend call, so a throw here leaves the register unwritten.
  OpenTrace();
  backend_->Write(offset, value);
  TraceOut(address, value);
}

OpenedPort OpenPort(const PortRequest& request, std::optional<Backend> asked,
                    const SystemTree& tree, const EnvironmentLookup& environment) {
  // The environment is consulted only when asked is empty.
  PortAndBackend opened =
      OpenBackend(request, asked ? *asked : ConfiguredBackend(environment), tree, environment);
  return OpenedPort(opened.base, std::move(opened.backend));
}

}  // namespace portio
