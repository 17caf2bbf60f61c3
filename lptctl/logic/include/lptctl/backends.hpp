#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace lptctl {

// The ways to a port, numbered as the port library numbers them; their
// names are the library's.
enum class Backend { kDefault = 0, kAuto = 1, kPpdev = 2, kDirect = 3, kSim = 4 };

inline constexpr std::array<Backend, 4> kChoosableBackends{Backend::kAuto, Backend::kPpdev,
                                                           Backend::kDirect, Backend::kSim};

// "auto", "ppdev", "direct", "sim".
std::string_view BackendName(Backend backend);
// The way of a name, nothing for a name that is none.
std::optional<Backend> BackendNamed(std::string_view name);

}  // namespace lptctl
