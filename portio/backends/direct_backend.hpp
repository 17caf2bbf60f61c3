#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "access_diagnostics.hpp"
#include "port_backend.hpp"
#include "port_settings.hpp"
#include "system_tree.hpp"

namespace portio {

// Whether direct I/O may go to the conventional port at base: the firmware
// lists a parallel port there or PORTIO_DIRECT_FORCE names it. Reads only,
// nothing of the port; throws PortError (kSetting) for a PORTIO_DIRECT_FORCE
// it cannot use.
bool DirectIoListed(const SystemTree& tree, const EnvironmentLookup& environment,
                    std::uint16_t base);

// One conventional port through the processor's I/O instructions (x86 only).
// ioperm grants belong to a thread: the opening thread is granted the three
// registers at open, any other thread each register at its first access;
// every access after that is one inb or outb.
class DirectBackend final : public PortBackend {
 public:
  // base: one of kConventionalBases; listed: DirectIoListed of it. Throws
  // PortError when the port is not listed (kNotFound, with ioperm's refusal
  // too where it is refused, so that one message gives every fix) or ioperm
  // is refused (kPermission). ioperm only grants: nothing reaches the port.
  DirectBackend(SystemTree tree, std::uint16_t base, bool listed);

  Backend Kind() const override { return Backend::kDirect; }
  void Write(std::uint16_t offset, std::uint8_t value) override;
  std::uint8_t Read(std::uint16_t offset) override;
  // Sets control bit 5, then writes two patterns to the data latch and
  // reads the lines: lines that give them back were not floated (a port
  // that is SPP only), so the bit is cleared again and the reversal refused.
  // The latch gets its value back either way. Control writes keep the bit.
  void SetDataReversed(bool reversed) override;
  bool DataReversed() override { return reversed_.load(std::memory_order_relaxed); }
  // fork() passes the calling thread's I/O permission on to the child.
  void PrepareForChild() override {
    EnsureGranted(kDataOffset);
    EnsureGranted(kControlOffset);
  }

 private:
  void EnsureGranted(std::uint16_t offset) const;
  void Grant(std::uint16_t offset) const;

  SystemTree tree_;
  std::uint16_t base_;
  std::size_t port_;  // index into kConventionalBases
  std::atomic<bool> reversed_{false};
};

using diagnostics::IopermRefusal;

}  // namespace portio
