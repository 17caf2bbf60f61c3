#pragma once

#include <array>
#include <cstdint>

namespace portio::events {

// What a watch reads of its port. Each call is one whole access, made
// from the watching thread without the port's lock (reads of a port change
// nothing on it). Failures are thrown as PortError.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // A register's value as the port's reads give it; not traced.
  virtual std::uint8_t Read(std::uint16_t offset) = 0;
  // The port counts the changes of its lines (the simulated port).
  virtual bool CountsChanges() const { return false; }
  // Those counts for a register, bit 0 first: read before its value.
  virtual std::array<std::uint32_t, 8> ChangeCounts(std::uint16_t offset) {
    static_cast<void>(offset);
    return {};
  }
  // The descriptor that poll() finds readable when the port's interrupt
  // came (ppdev's), or -1 where the port has none.
  virtual int InterruptDescriptor() const { return -1; }
  // The interrupts counted since the last call (PPCLRIRQ), made zero.
  virtual unsigned ClearInterrupts() { return 0; }
  // A reading that changed, for the trace (its "in" line).
  virtual void Traced(std::uint16_t offset, std::uint8_t value) {
    static_cast<void>(offset);
    static_cast<void>(value);
  }
};

}  // namespace portio::events
