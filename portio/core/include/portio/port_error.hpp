#pragma once

#include <stdexcept>

namespace portio {

// A port access that could not be made; the message says what failed and,
// where known, how to fix it.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace portio
