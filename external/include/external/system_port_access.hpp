#pragma once

#include "external/port_library.hpp"
#include "panel/port_access.hpp"

namespace external {

// The panel's ways out in the running program: the port library and the
// system's sleep.
class SystemPortAccess final : public panel::PortAccess {
 public:
  explicit SystemPortAccess(PortLibrary& library) : library_(library) {}

  void PortOut(panel::PortAddress address, panel::DataByte value) override {
    library_.PortOut(address, value);
  }
  panel::DataByte PortIn(panel::PortAddress address) override { return library_.PortIn(address); }
  void Sleep(std::uint32_t milliseconds) override { external::Sleep(milliseconds); }

 private:
  PortLibrary& library_;
};

}  // namespace external
