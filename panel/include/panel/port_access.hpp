#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "panel/types.hpp"

namespace panel {

// How a way out may fail. ReachedPort() marks the failure of a step after
// the access was made (the port library could not note it in its trace):
// the byte is on the port's lines although the call failed. Unreached()
// tells, when the library says so, why its way could not reach the port:
// another way (the simulated port) gets past each of these.
class PortAccessError : public std::runtime_error {
 public:
  enum class Unreached {
    kNotSaid,     // another failure, or a library that does not say
    kNoPort,      // no port at that address
    kNotAllowed,  // the user may not open the device or use direct I/O
    kHeld,        // another driver or program holds the port
  };
  explicit PortAccessError(const std::string& what, bool reached_port = false,
                           Unreached unreached = Unreached::kNotSaid)
      : std::runtime_error(what), reached_port_(reached_port), unreached_(unreached) {}
  bool ReachedPort() const { return reached_port_; }
  Unreached WhyUnreached() const { return unreached_; }

 private:
  bool reached_port_;
  Unreached unreached_;
};

// The panel's only ways out of the process. The program binds them to the
// port library and the system's sleep; tests bind them to a recorder. Any of
// them may throw; the panel lets the error leave the operation where it stands.
class PortAccess {
 public:
  virtual ~PortAccess() = default;
  virtual void PortOut(PortAddress address, DataByte value) = 0;
  virtual DataByte PortIn(PortAddress address) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace panel
