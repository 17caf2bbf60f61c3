#pragma once

#include <array>
#include <memory>
#include <mutex>

#include "claimed_parport.hpp"
#include "port_backend.hpp"
#include "port_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "system_tree.hpp"

namespace portio {

// The ports through the kernel's ppdev devices. A port's device is opened and
// claimed at the first access to that port and kept for the life of the
// backend; after that every access is one ioctl.
class PpdevBackend final : public PortBackend {
 public:
  explicit PpdevBackend(SystemTree tree = SystemTree(),
                        EnvironmentLookup environment = ProcessEnvironment)
      : tree_(std::move(tree)), environment_(std::move(environment)) {}

  void Write(std::uint16_t address, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t address) override;
  Backend WayTo(std::uint16_t) const override { return Backend::kPpdev; }
  // Claims the port at base now.
  void Prepare(std::uint16_t base) override;
  // The claimed device, which a forked child shares with its claim.
  std::unique_ptr<ChildWriter> WriterForChild(std::uint16_t base) override;

 private:
  PortRegister Located(std::uint16_t address) const;
  // Claims the port at its first access.
  const ClaimedParport& Port(const PortRegister& found);

  SystemTree tree_;
  EnvironmentLookup environment_;
  std::mutex claiming_;
  std::array<std::unique_ptr<ClaimedParport>, kConventionalBases.size()> ports_;
};

}  // namespace portio
