/*
 * Picks the backend from PORTIO_BACKEND at the first ActiveBackend call and hands that same object
 * to later callers. Only "sim" is accepted; a missing or empty setting and an unknown name get
 * different messages, both listing the valid values.
 */
#include <cstdlib>
#include <string>
#include <string_view>

#include "port_backend.hpp"
#include "portio/port_error.hpp"
#include "sim_backend.hpp"

namespace portio {
namespace {

constexpr std::string_view kValidBackends = "sim";

std::unique_ptr<PortBackend> MakeBackend() {
  const char* setting = std::getenv("PORTIO_BACKEND");
  const std::string_view name = setting != nullptr ? setting : "";
  if (name == "sim") {
    return std::make_unique<SimBackend>();
  }
  if (name.empty()) {
    throw PortError(
        "No se ha elegido cómo llegar al puerto: defina PORTIO_BACKEND. Valores posibles: " +
        std::string(kValidBackends) + ".");
  }
  throw PortError("PORTIO_BACKEND=«" + std::string(name) +
                  "» no es un valor válido. Valores posibles: " + std::string(kValidBackends) +
                  ".");
}

}  // namespace

PortBackend& ActiveBackend() {
  // A throw from MakeBackend leaves the static uninitialised, so the next call reads the
  // environment again.
  static const std::unique_ptr<PortBackend> backend = MakeBackend();
  return *backend;
}

}  // namespace portio
