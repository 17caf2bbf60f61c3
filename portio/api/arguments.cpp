#include "arguments.hpp"

#include <array>
#include <string>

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
    Refuse("No se ha indicado ningún puerto (NULL): ábralo antes con portio_port_open.");
  }
}

}  // namespace

struct portio_port& CheckedPort(struct portio_port* port) {
  CheckNotNull(port);
  if (port->generation != timing::ForkGeneration()) {
    Refuse(
        Tr("This port was opened in the parent process, before fork(): a child process "
           "cannot use it. Close it in the child and, if the child is to drive the port, "
           "open it there with portio_port_open."));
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
  Refuse("El registro " + std::to_string(reg) +
         " no existe: son el de datos (PORTIO_REGISTER_DATA, 0), el de estado "
         "(PORTIO_REGISTER_STATUS, 1) y el de control (PORTIO_REGISTER_CONTROL, 2).");
}

std::uint8_t CheckedByte(const struct portio_port& port, std::uint16_t offset, unsigned value) {
  return FittingByte(static_cast<std::uint16_t>(port.port.Base() + offset), value);
}

const ConnectorPin& CheckedSignalPin(unsigned pin) {
  if (pin >= kFirstGroundPin && pin <= kLastPin) {
    Refuse("La patilla " + std::to_string(pin) +
           " es de masa: las señales están en las patillas 1 a 17.");
  }
  if (pin < 1 || pin > kLastPin) {
    Refuse("El conector no tiene patilla " + std::to_string(pin) +
           ": tiene de la 1 a la 25, y las señales están en la 1 a la 17.");
  }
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
  Refuse("La forma de acceso " + std::to_string(backend) +
         " no existe: son PORTIO_BACKEND_DEFAULT, PORTIO_BACKEND_AUTO, PORTIO_BACKEND_PPDEV, "
         "PORTIO_BACKEND_DIRECT y PORTIO_BACKEND_SIM.");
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
  return PORTIO_BACKEND_AUTO;
}

void CheckArrays(const void* pins, const void* levels, std::size_t count) {
  if (count > 0 && (pins == nullptr || levels == nullptr)) {
    Refuse("Faltan las patillas o sus niveles (NULL).");
  }
}

namespace {

// "La patilla 11 (BUSY)", for the messages that refuse it.
std::string Named(const ConnectorPin& pin) {
  return "La patilla " + std::to_string(pin.number) + " (" + std::string(pin.name) + ")";
}

}  // namespace

void CheckOutputPins(const unsigned* pins, std::size_t count) {
  std::array<bool, kSignalPins.size() + 1> seen{};
  for (std::size_t i = 0; i < count; ++i) {
    const ConnectorPin& pin = CheckedSignalPin(pins[i]);
    if (pin.IsInput()) {
      throw PortError(Named(pin) +
                          " es una entrada: la pone el dispositivo conectado. Las salidas "
                          "son las patillas 1 a 9, 14, 16 y 17. No se ha escrito nada.",
                      ErrorKind::kInvalid);
    }
    if (seen[pin.number]) {
      throw PortError(Named(pin) + " se ha indicado dos veces. No se ha escrito nada.",
                      ErrorKind::kInvalid);
    }
    seen[pin.number] = true;
  }
}

}  // namespace portio::api
