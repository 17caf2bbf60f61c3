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

// How a process made by fork() from this one writes a port: the guardian of
// the port's safe state. It takes no lock of the parent's (another thread
// may have held one at the fork) and needs the descriptor it names kept
// open. Failures are thrown as PortError.
class ChildWriter {
 public:
  virtual ~ChildWriter() = default;
  virtual void Write(std::uint16_t address, std::uint8_t value) = 0;
  // The descriptor the writes go through, -1 for none.
  virtual int Descriptor() const { return -1; }
};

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
  // The writer a forked child uses for the port at base, with the way
  // chosen, the claim made and the I/O permission granted now, for the
  // calling thread (which forks). Throws PortError.
  virtual std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t base) = 0;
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
