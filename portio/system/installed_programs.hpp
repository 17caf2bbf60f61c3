#pragma once

#include <string_view>

#include "port_settings.hpp"

namespace portio {

// Whether an executable of that name is in one of PATH's folders: advice
// names a program only where the user can start it.
bool ProgramOnPath(std::string_view program, const EnvironmentLookup& environment);

}  // namespace portio
