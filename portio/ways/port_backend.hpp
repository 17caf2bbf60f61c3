#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace portio {

// The ways a program may ask for. kBackendNames spells them, in this order,
// as PORTIO_BACKEND, the public API, lptctl and its help name them.
enum class Backend : std::uint8_t { kAuto, kPpdev, kDirect, kSim };
inline constexpr std::array<std::string_view, 4> kBackendNames{"auto", "ppdev", "direct", "sim"};

constexpr std::string_view BackendName(Backend backend) {
  return kBackendNames[static_cast<std::size_t>(backend)];
}
// The way of a name of kBackendNames, or nothing.
std::optional<Backend> BackendOfName(std::string_view name);
// "auto, ppdev, direct y sim", for the messages that list them.
std::string BackendNameList();

// One way of reaching the I/O ports. Failures are thrown as PortError.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // Never given a status register: the library's entry point refuses those.
  virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
  virtual std::uint8_t Read(std::uint16_t address) = 0;

  // How the port at base is reached: kAuto while the automatic choice is
  // still to be made (at the first access).
  virtual Backend WayTo(std::uint16_t base) const = 0;
  // Whatever the first access to the port at base would do first that
  // writes nothing to it, done now: ppdev's claim. Throws PortError.
  virtual void Prepare(std::uint16_t base) { static_cast<void>(base); }
  // Looks, at more cost than an access, whether what the accesses reach is
  // still what the port's users share (the simulated port's file under its
  // name); throws PortError (kIo) when not. Made before each pulse.
  virtual void Verify() {}
};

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
