#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "open_backend.hpp"
#include "port_backend.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"

namespace portio {

// One port, opened for a program that drives its registers by offset: the
// rules every backend shares (register_rules.hpp), then the backend, then
// the trace. Every access that reached the port is traced (PORTIO_TRACE).
// Throws PortError with the library's diagnostics.
class OpenedPort {
 public:
  OpenedPort(std::uint16_t base, std::unique_ptr<PortBackend> backend)
      : base_(base), backend_(std::move(backend)) {}

  std::uint16_t Base() const { return base_; }
  // offset: kDataOffset, kStatusOffset or kControlOffset.
  std::uint8_t Read(std::uint16_t offset);
  // As Read, with the value in `value` as soon as it was read: a caller
  // keeps it when only the trace line fails after it (TraceError).
  void ReadInto(std::uint16_t offset, std::optional<std::uint8_t>& value);
  void Write(std::uint16_t offset, std::uint8_t value);
  // How the port is reached: kPpdev, kDirect or kSim.
  Backend Kind() const { return backend_->Kind(); }
  // That the accesses still reach the port its other users see (PortBackend::Verify).
  void Verify() { backend_->Verify(); }
  ChangeNews* News() { return backend_->News(); }
  // The data lines as inputs (reversed) or outputs (PortBackend's).
  void SetDataReversed(bool reversed) { backend_->SetDataReversed(reversed); }
  bool DataReversed() { return backend_->DataReversed(); }
  // The way itself, for the guardian of the safe state (LineGuardian).
  PortBackend& Way() { return *backend_; }

  // For a watch, which reads without pause: a read under the rules of
  // Read but without its trace line, and the line of a reading that
  // changed, written on its own.
  std::uint8_t ReadUntraced(std::uint16_t offset);
  void TraceReading(std::uint16_t offset, std::uint8_t value);
  const PortBackend& Way() const { return *backend_; }

 private:
  std::uint16_t base_;
  std::unique_ptr<PortBackend> backend_;
};

// asked: nothing for PORTIO_BACKEND of the environment. Opening writes
// nothing to the port, and fails here when the port cannot be reached
// (OpenBackend).
OpenedPort OpenPort(const PortRequest& request, std::optional<Backend> asked,
                    const SystemTree& tree = SystemTree(),
                    const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace portio
