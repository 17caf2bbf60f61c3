#pragma once

#include <array>
#include <mutex>
#include <string>

#include "access_diagnostics.hpp"
#include "port_backend.hpp"
#include "port_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "system_tree.hpp"

namespace portio {

// The ports through the processor's I/O instructions (x86 only). Before the
// first access to a port, the firmware must list a parallel port there (or
// PORTIO_DIRECT_FORCE names it); each register is then granted with ioperm at
// its first access, and every access after that is one inb or outb.
class DirectBackend final : public PortBackend {
 public:
  // Throws PortError for a PORTIO_DIRECT_FORCE it cannot use.
  explicit DirectBackend(SystemTree tree = SystemTree(),
                         const EnvironmentLookup& environment = ProcessEnvironment);

  void Write(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t address) override;
  Backend WayTo(std::uint16_t) const override { return Backend::kDirect; }
  // outb, with the data and control registers granted to the calling
  // thread now: fork passes its I/O permission on to the child.
  std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t base) override;

  // Whether direct I/O may go to the register's port: the firmware lists a
  // parallel port there or PORTIO_DIRECT_FORCE names it. Reads only.
  bool Listed(const PortRegister& found);

 private:
  PortRegister Located(std::uint16_t address) const;
  void EnsureGranted(const PortRegister& found);
  void Grant(const PortRegister& found);

  SystemTree tree_;
  ForcedBases forced_;
  std::mutex checking_;
  std::array<bool, kConventionalBases.size()> listed_{};
};

using diagnostics::IopermRefusal;

}  // namespace portio
