#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "portio/port.h"

// The emulated port's interrupt, raised from the program that holds the
// port. The emulated chip has no printer to pulse ACK; what raises its IRQ
// is a write of the control register with select-in and init set and
// strobe released while the interrupt enable (bit 4, set by the kernel's
// claim on a port with an IRQ) was set, and the next read of the status
// register lowers it. One write and one read are thus one edge of the IRQ
// line, which the kernel counts for ppdev (PPCLRIRQ) as an ACK pulse.
namespace lpt_guest {

std::int64_t MonotonicNow();

// One interrupt through the port's own ways (PPWCONTROL, PPRSTATUS): the
// time just before the write that raises it, or -1 when a write failed.
std::int64_t RaiseInterrupt(struct portio_port* port);

// What a watch told of the interrupts raised.
struct InterruptTally {
  int raised = 0;
  std::uint64_t counted = 0;  // edges and merged ones
  std::uint64_t edges = 0;
  std::uint64_t merged = 0;
  std::uint64_t overflowed = 0;
  std::uint64_t last_sequence = 0;
  std::uint64_t out_of_order = 0;       // sequences that did not follow on
  std::vector<std::int64_t> raised_at;  // each raise's time
  // Of each edge seen one by one: its time minus its raise's.
  std::vector<std::int64_t> delays_ns;
  std::string failure;  // a failed write or wait

  bool AllCounted() const {
    return failure.empty() && counted == static_cast<std::uint64_t>(raised) &&
           last_sequence == counted && overflowed == 0 && out_of_order == 0;
  }
  // "500 raised, 500 counted (500 one by one, 0 merged, 0 lost)".
  std::string Counts() const;
  // "p50 31.2 µs, p99 80.1 µs, max 210.0 µs" of delays_ns.
  std::string Delays() const;
};

// count interrupts, one every period_ns, the watch's events taken between
// them and after the last (until every one is counted or a second passed).
InterruptTally RaiseAndCount(struct portio_port* port, struct portio_watch* watch, int count,
                             std::int64_t period_ns);

// The events of a watch, counted into tally against its raise times: those
// there now (timeout_ns 0), or until every raise is counted or none came
// for timeout_ns.
void TakeEvents(struct portio_watch* watch, std::int64_t timeout_ns, InterruptTally& tally);

}  // namespace lpt_guest
