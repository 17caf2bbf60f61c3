/*
 * Turns the text of PORTIO_BACKEND into a Backend: unset or empty gives kAuto, and a name absent
 * from kBackendNames throws kSetting.
 */
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.hpp"
#include "port_backend.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"

namespace portio {

std::optional<Backend> BackendOfName(std::string_view name) {
  for (std::size_t i = 0; i < kBackendNames.size(); ++i) {
    if (kBackendNames[i] == name) {
      // A name's position in kBackendNames is its enumerator's value, so the table and Backend
      // must keep one order.
      return static_cast<Backend>(i);
    }
  }
  return std::nullopt;
}

std::string BackendNameList() {
  return JoinList(std::vector<std::string>(kBackendNames.begin(), kBackendNames.end()));
}

Backend BackendOfSetting(const char* value) {
  // Null is tested first because no string_view can be made from it.
  if (value == nullptr || *value == 0) {
    return Backend::kAuto;
  }
  if (const auto backend = BackendOfName(value)) {
    return *backend;
  }
  throw PortError(diagnostics::UnknownBackendSetting(value), ErrorKind::kSetting, 0,
                  ErrorFacts{.setting = "PORTIO_BACKEND", .value = value});
}

Backend ConfiguredBackend(const EnvironmentLookup& environment) {
  return BackendOfSetting(environment("PORTIO_BACKEND"));
}

}  // namespace portio
