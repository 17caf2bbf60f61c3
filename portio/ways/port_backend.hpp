#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace portio {

// One way of reaching the I/O ports. Failures are thrown as PortError.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Never given a status register: the library's entry point refuses those.
  virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint8_t Read(std::uint16_t address) = 0;
};

// The ways a program may ask for, as PORTIO_BACKEND names them.
inline constexpr std::array<std::string_view, 4> kBackendNames{"auto", "ppdev", "direct", "sim"};

// The way PORTIO_BACKEND names ("auto" when unset or empty).
std::string_view ConfiguredBackendName();
// A new way to the ports by its name; an empty name is ConfiguredBackendName().
// Throws PortError for a name that is none of kBackendNames.
std::unique_ptr<PortBackend> MakeBackend(std::string_view name);

// The way chosen by PORTIO_BACKEND, made at the first call and kept for the
// life of the process. Throws PortError when it cannot be made; the next call
// tries again.
PortBackend& ActiveBackend();

}  // namespace portio
