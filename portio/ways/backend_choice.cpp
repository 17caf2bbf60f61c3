#include <cstdlib>
#include <string>
#include <string_view>

#include "auto_backend.hpp"
#include "direct_backend.hpp"
#include "port_backend.hpp"
#include "portio/port_error.hpp"
#include "ppdev_backend.hpp"
#include "sim_backend.hpp"

namespace portio {
namespace {

constexpr std::string_view kValidBackends =
    "auto (el valor por omisión: ppdev si hay un /dev/parportN en la dirección, si no acceso "
    "directo), ppdev, direct, sim";

}  // namespace

std::string_view ConfiguredBackendName() {
  const char* setting = std::getenv("PORTIO_BACKEND");
  return setting != nullptr && *setting != 0 ? std::string_view(setting) : "auto";
}

std::unique_ptr<PortBackend> MakeBackend(std::string_view name) {
  if (name.empty()) {
    name = ConfiguredBackendName();
  }
  if (name == "auto") {
    return std::make_unique<AutoBackend>();
  }
  if (name == "ppdev") {
    return std::make_unique<PpdevBackend>();
  }
  if (name == "direct") {
    return std::make_unique<DirectBackend>();
  }
  if (name == "sim") {
    return std::make_unique<SimBackend>();
  }
  throw PortError("PORTIO_BACKEND=«" + std::string(name) +
                      "» no es un valor válido. Valores posibles: " + std::string(kValidBackends) +
                      ".",
                  ErrorKind::kSetting);
}

PortBackend& ActiveBackend() {
  static const std::unique_ptr<PortBackend> backend = MakeBackend({});
  return *backend;
}

}  // namespace portio
