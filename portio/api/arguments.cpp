/*
 * Turns the plain C arguments of the public API into checked references, offsets, table entries
 * and enum values. An argument that is not accepted ends in an exception, so a caller that gets a
 * result back can use it without testing it again. No state is kept between calls.
 */
#include "arguments.hpp"

#include <array>
#include <string>

#include "call_refusals.hpp"
#include "exit_finisher.hpp"
#include "port_object.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/translation.hpp"
#include "public_call.hpp"
#include "register_rules.hpp"

namespace portio::api {

namespace {

void CheckNotNull(const struct portio_port* port) {
  if (port == nullptr) {
    Refuse(diagnostics::NoPortGiven());
  }
}

}  // namespace

struct portio_port& CheckedPort(struct portio_port* port) {
  CheckNotNull(port);
  // A port carries the fork generation it was opened in; in a child process the numbers differ,
  // and the parent's port is refused.
  if (port->generation != timing::ForkGeneration()) {
    Refuse(diagnostics::PortOfTheParent());
  }
  return *port;
}

// Base and backend only tell what the port is: also for a child's copy.
const struct portio_port& CheckedPort(const struct portio_port* port) {
  CheckNotNull(port);
  return *port;
}

std::uint16_t CheckedRegister(int reg) {
  switch (reg) {
    case PORTIO_REGISTER_DATA:
      return kDataOffset;
    case PORTIO_REGISTER_STATUS:
      return kStatusOffset;
    case PORTIO_REGISTER_CONTROL:
      return kControlOffset;
  }
  // Refuse has to leave by throwing, since no value is returned after it.
  Refuse(diagnostics::NoSuchRegister(reg));
}

std::uint8_t CheckedByte(const struct portio_port& port, std::uint16_t offset, unsigned value) {
  return FittingByte(static_cast<std::uint16_t>(port.port.Base() + offset), value);
}

const ConnectorPin& CheckedSignalPin(unsigned pin) {
  // Tested before the general range, so that a ground pin gets its own message instead of being
  // called unknown.
  if (pin >= kFirstGroundPin && pin <= kLastPin) {
    Refuse(diagnostics::GroundPin(pin));
  }
  if (pin < 1 || pin > kLastPin) {
    Refuse(diagnostics::NoSuchPin(pin));
  }
  // Pins count from 1 and the table from 0: pin 10 is entry 9.
  return kSignalPins[pin - 1];
}

std::optional<Backend> CheckedBackend(int backend) {
  switch (backend) {
    case PORTIO_BACKEND_DEFAULT:
      return std::nullopt;
    case PORTIO_BACKEND_AUTO:
      return Backend::kAuto;
    case PORTIO_BACKEND_PPDEV:
      return Backend::kPpdev;
    case PORTIO_BACKEND_DIRECT:
      return Backend::kDirect;
    case PORTIO_BACKEND_SIM:
      return Backend::kSim;
  }
  Refuse(diagnostics::NoSuchBackend(backend));
}

enum portio_backend PublicBackend(Backend backend) {
  switch (backend) {
    case Backend::kAuto:
      return PORTIO_BACKEND_AUTO;
    case Backend::kPpdev:
      return PORTIO_BACKEND_PPDEV;
    case Backend::kDirect:
      return PORTIO_BACKEND_DIRECT;
    case Backend::kSim:
      return PORTIO_BACKEND_SIM;
  }
  // Reached only by a value that is none of the enumerators.
  return PORTIO_BACKEND_AUTO;
}

void CheckArrays(const void* pins, const void* levels, std::size_t count) {
  if (count > 0 && (pins == nullptr || levels == nullptr)) {
    Refuse(diagnostics::PinArraysMissing());
  }
}

void CheckOutputPins(const unsigned* pins, std::size_t count) {
  // One slot more than there are signal pins, so that a pin number is the index itself; slot 0
  // stays unused. For pins 2, 3, 2 the third step finds seen[2] set and throws.
  std::array<bool, kSignalPins.size() + 1> seen{};
  for (std::size_t i = 0; i < count; ++i) {
    // Range and ground pins are refused here, before the pin's direction is looked at.
    const ConnectorPin& pin = CheckedSignalPin(pins[i]);
    if (pin.IsInput()) {
      throw PortError(diagnostics::InputPinNotWritten(pin.number, pin.name), ErrorKind::kInvalid);
    }
    if (seen[pin.number]) {
      throw PortError(diagnostics::PinGivenTwice(pin.number, pin.name), ErrorKind::kInvalid);
    }
    seen[pin.number] = true;
  }
}

}  // namespace portio::api
