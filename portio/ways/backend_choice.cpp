/*
 * Turns a way's name into the backend object that reaches the port. An empty name falls back to
 * PORTIO_BACKEND, then to auto; the name is looked up in kBackendNames and the enumerator found
 * picks the class to build. An unknown name ends in a PortError that lists the valid values.
 */
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "auto_backend.hpp"
#include "direct_backend.hpp"
#include "port_backend.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"
#include "ppdev_backend.hpp"
#include "sim_backend.hpp"

namespace portio {
namespace {

constexpr std::string_view kValidBackends =
    "auto (el valor por omisión: ppdev si hay un /dev/parportN en la dirección, si no acceso "
    "directo), ppdev, direct, sim";

}  // namespace

std::optional<Backend> BackendOfName(std::string_view name) {
  for (std::size_t i = 0; i < kBackendNames.size(); ++i) {
    if (kBackendNames[i] == name) {
      // The index becomes the enumerator, so kBackendNames must keep the order of Backend.
      return static_cast<Backend>(i);
    }
  }
  return std::nullopt;
}

std::string BackendNameList() {
  return JoinList(std::vector<std::string>(kBackendNames.begin(), kBackendNames.end()));
}

std::string_view ConfiguredBackendName() {
  const char* setting = std::getenv("PORTIO_BACKEND");
  // Set but empty counts as unset. The view points into the environment, so it holds only until
  // the variable changes.
  return setting != nullptr && *setting != 0 ? std::string_view(setting) : "auto";
}

std::unique_ptr<PortBackend> MakeBackend(std::string_view name) {
  if (name.empty()) {
    name = ConfiguredBackendName();
  }
  if (const auto backend = BackendOfName(name)) {
    switch (*backend) {
      case Backend::kAuto:
        return std::make_unique<AutoBackend>();
      case Backend::kPpdev:
        return std::make_unique<PpdevBackend>();
      case Backend::kDirect:
        return std::make_unique<DirectBackend>();
      case Backend::kSim:
        return std::make_unique<SimBackend>();
    }
  }
  throw PortError("PORTIO_BACKEND=«" + std::string(name) +
                      "» no es un valor válido. Valores posibles: " + std::string(kValidBackends) +
                      ".",
                  ErrorKind::kSetting);
}

PortBackend& ActiveBackend() {
  // Built once, at the first call; if MakeBackend throws, the next call tries again.
  static const std::unique_ptr<PortBackend> backend = MakeBackend({});
  return *backend;
}

}  // namespace portio
