#pragma once

#include <cstdint>

#include "diagnostics.hpp"
#include "portio/unique_fd.hpp"
#include "system_tree.hpp"

namespace portio {

// A ppdev device opened and claimed for this process alone, released and
// closed when it goes. Opening and claiming write nothing to the port.
class ClaimedParport {
 public:
  // Throws PortError with the diagnostic of the step that failed.
  ClaimedParport(const SystemTree& tree, diagnostics::DeviceOrigin device);
  ClaimedParport(const ClaimedParport&) = delete;
  ClaimedParport& operator=(const ClaimedParport&) = delete;
  ~ClaimedParport();

  // One ioctl each. Write: kDataOffset or kControlOffset; Read: any of the
  // three registers.
  void Write(std::uint16_t offset, std::uint8_t value) const;
  std::uint8_t Read(std::uint16_t offset) const;

 private:
  [[noreturn]] void ThrowFailed(const char* operation, int error) const;

  diagnostics::DeviceOrigin device_;
  UniqueFd fd_;
};

}  // namespace portio
