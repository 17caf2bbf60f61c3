#pragma once

#include <cstdint>
#include <memory>

namespace portio {

// One way of reaching the I/O ports. Failures are thrown as PortError.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Never given a status register: the library's entry point refuses those.
  virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint8_t Read(std::uint16_t address) = 0;
};

// The way chosen by PORTIO_BACKEND, made at the first call and kept for the
// life of the process. Throws PortError when it cannot be made; the next call
// tries again.
PortBackend& ActiveBackend();

}  // namespace portio
