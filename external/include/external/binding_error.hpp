#pragma once

#include "panel/port_access.hpp"

namespace external {

// The one error of the binding: a library that cannot be loaded, a routine
// that is not in it, or a call the library reports as failed. The message
// names the library or routine and says why; ReachedPort() tells a call
// whose access was made although a step after it failed.
class BindingError : public panel::PortAccessError {
 public:
  using panel::PortAccessError::PortAccessError;
};

}  // namespace external
