#include "lptctl/backends.hpp"

#include "port_backend.hpp"

namespace lptctl {

std::string_view BackendName(Backend backend) {
  return backend == Backend::kDefault ? "default"
                                      : portio::kBackendNames[static_cast<std::size_t>(backend) - 1];
}

std::optional<Backend> BackendNamed(std::string_view name) {
  for (const Backend backend : kChoosableBackends) {
    if (BackendName(backend) == name) {
      return backend;
    }
  }
  return std::nullopt;
}

}  // namespace lptctl
