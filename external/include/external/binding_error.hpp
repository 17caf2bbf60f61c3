#pragma once

#include <stdexcept>

namespace external {

// The one error of the binding: a library that cannot be loaded, a routine
// that is not in it, or a call the library reports as failed. The message
// names the library or routine and says why.
class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace external
