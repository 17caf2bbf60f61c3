#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "claimed_devices.hpp"
#include "diagnostics.hpp"
#include "port_backend.hpp"
#include "portio_internal/unique_fd.hpp"
#include "system_tree.hpp"

namespace portio {

// One port through its ppdev device, opened and claimed for this process
// (and noted in its record of held devices), closed when it goes;
// the kernel releases the claim at the close of the device's last descriptor.
// A child made by fork shares the claim: it may use the port, and whichever
// of them ends last lets it go. The claim is exclusive where it can be; beside another
// registered driver that is idle at this moment (lp, the printer driver, is
// registered on every port once loaded) it is shared, and that driver waits
// until this process lets go. It never waits for a port the kernel shows
// held (the one race: a holder that comes between the look and the claim).
//
// Opening writes nothing to the port, and the kernel's claim leaves the data
// lines as they are, but it writes the control register: bits 2 and 3 (init,
// select-in) set, bits 0, 1 and 5 (strobe, auto-feed, reverse) clear, bit 4
// (interrupts) set where the port has an interrupt line. Measured on the
// emulated port: 0x06 before the claim, 0x1c after it.
class PpdevBackend final : public PortBackend {
 public:
  // Throws PortError with the diagnostic of the step that failed.
  PpdevBackend(const SystemTree& tree, diagnostics::DeviceOrigin device);
  PpdevBackend(const PpdevBackend&) = delete;
  PpdevBackend& operator=(const PpdevBackend&) = delete;
  ~PpdevBackend() override;

  const diagnostics::DeviceOrigin& Device() const { return device_; }
  // False when the port is shared with an idle driver.
  bool Exclusive() const { return exclusive_; }

  Backend Kind() const override { return Backend::kPpdev; }
  // One ioctl each. Write: kDataOffset or kControlOffset; Read: any of the
  // three registers.
  void Write(std::uint16_t offset, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t offset) override;
  // PPDATADIR, once PPGETMODES shows that the kernel found the port able to
  // float its data lines (TRISTATE); refused (kInvalid) where it did not.
  // The kernel keeps the direction through control writes and gives it
  // back after another driver had the port; the claim starts forward.
  void SetDataReversed(bool reversed) override;
  bool DataReversed() override { return reversed_.load(std::memory_order_relaxed); }
  // The device, shared with a child made by fork, claim and all.
  int ChildDescriptor() const override { return fd_.Get(); }
  int DeviceDescriptor() const override { return fd_.Get(); }

 private:
  void Open(const SystemTree& tree);
  [[noreturn]] void ThrowFailed(diagnostics::PpdevRequest request, int error) const;

  diagnostics::DeviceOrigin device_;
  DeviceHold hold_;
  UniqueFd fd_;
  bool exclusive_ = true;
  std::atomic<bool> reversed_{false};
};

// After the exclusive claim was refused with `error`: nothing when no one
// holds the port at this moment, so that a shared claim goes ahead at once;
// otherwise the "busy" refusal naming the holder.
std::optional<PortError> WhyNotShared(const SystemTree& tree,
                                      const diagnostics::DeviceOrigin& device, int error);

}  // namespace portio
