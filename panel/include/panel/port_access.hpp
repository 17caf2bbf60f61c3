#pragma once

#include <cstdint>

#include "panel/types.hpp"

namespace panel {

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
