#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "port_settings.hpp"
#include "portio_internal/change_news.hpp"

namespace portio {

class SimPortFile;

// The backends a program may ask for: the ways to a port. kBackendNames
// spells them, in this order, as PORTIO_BACKEND, the public API, lptctl and
// its help name them. kAuto is only ever asked for: an opened port has the
// backend auto chose for it.
enum class Backend : std::uint8_t { kAuto, kPpdev, kDirect, kSim };
inline constexpr std::array<std::string_view, 4> kBackendNames{"auto", "ppdev", "direct", "sim"};

constexpr std::string_view BackendName(Backend backend) {
  return kBackendNames[static_cast<std::size_t>(backend)];
}
// The backend of a name of kBackendNames, or nothing.
std::optional<Backend> BackendOfName(std::string_view name);
// "auto, ppdev, direct y sim", for the messages that list them.
std::string BackendNameList();
// The backend a PORTIO_BACKEND value names; unset or empty is auto. Throws
// PortError (kSetting) for any other value.
Backend BackendOfSetting(const char* value);
// PORTIO_BACKEND of that environment, as BackendOfSetting reads it.
Backend ConfiguredBackend(const EnvironmentLookup& environment = ProcessEnvironment);

// The way to ONE opened port, by register offset (kDataOffset,
// kStatusOffset, kControlOffset). Made by OpenBackend, which has already
// found the port and checked that it can be reached; the rules of the
// registers and the trace are OpenedPort's. Each access is whole, also from
// many threads at once. Failures are thrown as PortError.
class PortBackend {
 public:
  virtual ~PortBackend() = default;
  // kPpdev, kDirect or kSim: never kAuto.
  virtual Backend Kind() const = 0;
  // Never given the status register: OpenedPort refuses it first.
  virtual void Write(std::uint16_t offset, std::uint8_t value) = 0;
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  // Looks, at more cost than an access, whether what the accesses reach is
  // still what the port's users share (the simulated port's file under its
  // name); throws PortError (kIo) when not. Made before each pulse.
  virtual void Verify() {}
  // The news that tells Verify of a change, for a thread that waits anyway
  // to listen for (ChangeNews); nullptr when Verify needs none.
  virtual ChangeNews* News() { return nullptr; }

  // Makes inputs of the port's data lines (reversed: the hardware floats
  // them and a read of the data register gives what drives them from
  // outside; control bit 5) or outputs again. A port that cannot float them
  // is refused with PortError (kInvalid) where that can be told, and left as
  // it was: a reversal that did not happen is never reported. Control
  // register writes keep the direction.
  virtual void SetDataReversed(bool reversed) = 0;
  // The direction the data lines are in, as this backend knows it.
  virtual bool DataReversed() = 0;
  // For a process made by fork() from this one, the guardian of the safe
  // state: Write takes no lock of this process's (another thread may have
  // held one at the fork), and needs this descriptor kept open (-1: none).
  virtual int ChildDescriptor() const { return -1; }
  // What the child's writes need, made before the fork by the thread that
  // forks (direct I/O's grant of the data and control registers). Throws
  // PortError.
  virtual void PrepareForChild() {}
  // For a watch of the inputs: the simulated port's file, whose counts of
  // changes tell what a reading missed (null on a real port), and ppdev's
  // descriptor, for the port's interrupt (-1 where there is none).
  virtual const SimPortFile* SimFile() const { return nullptr; }
  virtual int DeviceDescriptor() const { return -1; }
};

}  // namespace portio
