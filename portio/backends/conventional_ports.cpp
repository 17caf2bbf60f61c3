#include "conventional_ports.hpp"

#include <array>
#include <atomic>
#include <mutex>

#include "access_diagnostics.hpp"
#include "access_trace.hpp"
#include "opened_port.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_file_failures.hpp"
#include "register_rules.hpp"

namespace portio {
namespace {

class ConventionalPorts {
 public:
  // The port of the register, opened now if it is not yet.
  OpenedPort& Of(const PortRegister& found) {
    if (OpenedPort* port = ports_[found.port].load(std::memory_order_acquire)) {
      return *port;
    }
    const std::lock_guard lock(opening_);
    if (OpenedPort* port = ports_[found.port].load(std::memory_order_relaxed)) {
      return *port;
    }
    OpenTrace();  // a trace that cannot be written: nothing claimed or granted
    auto* port = new OpenedPort(OpenPort(PortRequest{found.base, ""}, std::nullopt));
    ports_[found.port].store(port, std::memory_order_release);
    return *port;
  }

  bool IsOpen(const PortRegister& found) const {
    return ports_[found.port].load(std::memory_order_acquire) != nullptr;
  }

 private:
  std::mutex opening_;
  // Never closed: the process's exit closes the devices.
  std::array<std::atomic<OpenedPort*>, kConventionalBases.size()> ports_{};
};

ConventionalPorts& Ports() {
  // Never destroyed: a thread may still write while the process exits.
  static auto* const ports = new ConventionalPorts;
  return *ports;
}

PortRegister Located(std::uint16_t address) {
  const auto found = FindRegister(address);
  if (!found) {
    // The simulated port's three, or the ports the machine has.
    throw PortError(ConfiguredBackend() == Backend::kSim
                        ? sim_file_failures::NoPortAt(address)
                        : diagnostics::NoRegisterAt(SystemTree(), address),
                    ErrorKind::kNotFound, 0, ErrorFacts{.port = address});
  }
  return *found;
}

}  // namespace

void WriteConventional(std::uint16_t address, std::uint8_t value) {
  const PortRegister found = Located(address);
  ConventionalPorts& ports = Ports();
  if (!ports.IsOpen(found)) {
    // Refused before the port is claimed or granted.
    CheckWrite(found.offset, address, value);
  }
  ports.Of(found).Write(found.offset, value);
}

std::uint8_t ReadConventional(std::uint16_t address) {
  const PortRegister found = Located(address);
  return Ports().Of(found).Read(found.offset);
}

}  // namespace portio
