#include <string>
#include <string_view>
#include <vector>

#include "port_backend.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"

namespace portio {
namespace {

constexpr std::string_view kValidBackends =
    "auto (el valor por omisión: ppdev si hay un /dev/parportN en la dirección, si no acceso "
    "directo), ppdev, direct, sim";

}  // namespace

std::optional<Backend> BackendOfName(std::string_view name) {
  for (std::size_t i = 0; i < kBackendNames.size(); ++i) {
    if (kBackendNames[i] == name) {
      return static_cast<Backend>(i);
    }
  }
  return std::nullopt;
}

std::string BackendNameList() {
  return JoinList(std::vector<std::string>(kBackendNames.begin(), kBackendNames.end()));
}

Backend BackendOfSetting(const char* value) {
  if (value == nullptr || *value == 0) {
    return Backend::kAuto;
  }
  if (const auto backend = BackendOfName(value)) {
    return *backend;
  }
  throw PortError("PORTIO_BACKEND=«" + std::string(value) +
                      "» no es un valor válido. Valores posibles: " + std::string(kValidBackends) +
                      ".",
                  ErrorKind::kSetting);
}

Backend ConfiguredBackend(const EnvironmentLookup& environment) {
  return BackendOfSetting(environment("PORTIO_BACKEND"));
}

}  // namespace portio
