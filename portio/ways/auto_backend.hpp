#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "direct_backend.hpp"
#include "port_backend.hpp"
#include "port_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "ppdev_backend.hpp"
#include "system_tree.hpp"

namespace portio {

// Chooses the way to each port at its first access: ppdev when a device
// serves its base address, else direct I/O when the process may use it.
// Never the simulated port. The choice is kept for the life of the backend.
// Direct I/O is made only when a port needs it, so that a wrong
// PORTIO_DIRECT_FORCE refuses direct I/O alone and ppdev still works.
class AutoBackend final : public PortBackend {
 public:
  explicit AutoBackend(SystemTree tree = SystemTree(),
                       EnvironmentLookup environment = ProcessEnvironment);

  void Write(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t address) override;
  Backend WayTo(std::uint16_t base) const override;
  // Where a device serves the port, ppdev is chosen and claims it now.
  void Prepare(std::uint16_t base) override;
  // The chosen way's (chosen now, as a first access would).
  std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t base) override;

 private:
  template <typename Access>
  std::uint8_t Through(std::uint16_t address, Access access);
  // Made at its first need, under choosing_; throws PortError for a
  // PORTIO_DIRECT_FORCE it cannot use, and tries again at the next need.
  DirectBackend& Direct();

  SystemTree tree_;
  EnvironmentLookup environment_;
  PpdevBackend ppdev_;
  std::unique_ptr<DirectBackend> direct_;
  mutable std::mutex choosing_;
  std::array<PortBackend*, kConventionalBases.size()> chosen_{};
};

}  // namespace portio
