// The public API's safe state (portio/port.h): the lines a port is left at
// when its process ends, written by a guardian process.
#include <string>

#include "arguments.hpp"
#include "c_boundary.hpp"
#include "line_guardian.hpp"
#include "port_object.hpp"
#include "portio/port.h"
#include "portio_internal/connector.hpp"
#include "portio_internal/port_error.hpp"
#include "register_rules.hpp"

namespace portio::api {
namespace {

std::optional<std::uint8_t> CheckedSafeByte(const struct portio_port& port, std::uint16_t offset,
                                            int value, const char* name) {
  if (value == -1) {
    return std::nullopt;
  }
  if (value < 0 || value > 255) {
    throw PortError(std::string("El estado seguro del registro ") + name + " (" +
                        std::to_string(value) +
                        ") no vale: ha de ser de 0 a 255, o -1 para dejarlo como esté.",
                    ErrorKind::kInvalid);
  }
  const auto byte = static_cast<std::uint8_t>(value);
  CheckWrite(offset, static_cast<std::uint16_t>(port.port.Base() + offset), byte);
  return byte;
}

}  // namespace
}  // namespace portio::api

extern "C" {

int portio_port_set_safe_state(struct portio_port* port, int data, int control) {
  const bool done = portio::c_boundary::Guarded([&] {
    struct portio_port& checked = portio::api::CheckedPort(port);
    const portio::SafeState state{
        portio::api::CheckedSafeByte(checked, portio::kDataOffset, data, "de datos"),
        portio::api::CheckedSafeByte(checked, portio::kControlOffset, control, "de control")};
    const std::lock_guard lock(checked.guardian_mutex);
    if (checked.guardian && checked.guardian->Inherited()) {
      throw portio::PortError(
          "Este puerto se abrió en el proceso padre, antes de fork(): su estado seguro es el del "
          "padre. Ábralo en el hijo con portio_port_open si el hijo ha de manejarlo.",
          portio::ErrorKind::kInvalid);
    }
    if (!state.data && !state.control) {
      checked.guardian.reset();
      return;
    }
    if (checked.guardian) {
      try {
        checked.guardian->Set(state);
        return;
      } catch (const portio::PortError&) {
        checked.guardian.reset();  // killed by someone: another takes its place
      }
    }
    checked.guardian =
        std::make_unique<portio::LineGuardian>(checked.port.Base(), checked.port.Way(), state);
  });
  return done ? 0 : -1;
}

}  // extern "C"
