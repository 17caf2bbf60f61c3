/*
 * Translates Backend to and from the port library's names by plain casts, so both enums must keep
 * the same numbers; kDefault and lower count as no name.
 */
#include "lptctl/backends.hpp"

#include <string>

#include "portio/port.h"

namespace lptctl {

std::string_view BackendName(Backend backend) {
  const char* name = portio_backend_name(static_cast<portio_backend>(backend));
  return name != nullptr ? name : "";
}

std::optional<Backend> BackendNamed(std::string_view name) {
  const int backend = portio_backend_from_name(std::string(name).c_str());
  if (backend <= static_cast<int>(Backend::kDefault)) {
    return std::nullopt;
  }
  return static_cast<Backend>(backend);
}

}  // namespace lptctl
