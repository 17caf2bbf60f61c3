#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "panel/types.hpp"

namespace panel {

// How a way out may fail. ReachedPort() marks the failure of a step after
// the access was made (the port library could not note it in its trace):
// the byte is on the port's lines although the call failed.
class PortAccessError : public std::runtime_error {
 public:
  explicit PortAccessError(const std::string& what, bool reached_port = false)
      : std::runtime_error(what), reached_port_(reached_port) {}
  bool ReachedPort() const { return reached_port_; }

 private:
  bool reached_port_;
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
