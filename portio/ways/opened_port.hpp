#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "port_backend.hpp"
#include "system_tree.hpp"

namespace portio {

// The port a program asks for: by base address (any the kernel reports, not
// only the three conventional ones), or by a device node ("/dev/parport1").
struct PortRequest {
  std::optional<std::uint16_t> base;
  std::string device;
};

// One port, opened for a program that drives its registers by offset. Every
// access that reached the port is traced exactly as PortOut and PortIn trace
// theirs (PORTIO_TRACE). Throws PortError with the library's diagnostics.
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
  // How the port is reached: kAuto until the first access has chosen.
  Backend Way() const { return backend_->WayTo(base_); }
  // What the first access would do first and writes nothing (ppdev's claim).
  void Prepare() { backend_->Prepare(base_); }
  // How a forked child writes this port (PortBackend::WriterForChild).
  std::unique_ptr<ChildWriter> WriterForChild() { return backend_->WriterForChild(base_); }

 private:
  std::uint16_t base_;
  std::unique_ptr<PortBackend> backend_;
};

// backend: one of kBackendNames, or empty for PORTIO_BACKEND. Opening writes
// nothing to the port; ppdev claims it here, and the automatic choice takes
// ppdev here where a device serves the port (direct I/O is chosen at the
// first access that works through it).
OpenedPort OpenPort(const PortRequest& request, std::string_view backend,
                    const SystemTree& tree = SystemTree());

}  // namespace portio
