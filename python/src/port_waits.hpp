// The waits of portio.Port: sleeps without the interpreter lock, which a
// signal ends (Ctrl-C: KeyboardInterrupt at once, in the call that waited,
// the running pulse ended with its rest value written).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "port_handle.hpp"

namespace portio_python {

// CLOCK_MONOTONIC, as time.monotonic_ns().
std::int64_t MonotonicNs() noexcept;

// Sleeps until the CLOCK_MONOTONIC time without the interpreter lock. false
// with the Python error set when a signal's handler raised (the signals are
// looked at before the sleep and whenever one ends it).
bool SleepUntil(std::int64_t deadline_ns) noexcept;

// Waits until a write or a pulse on the port would not wait (no pulse runs,
// the port's gap has passed; for a pulse also no other thread still to take
// a pulse's times). false with the Python error set: the port was closed
// meanwhile (PortClosedError), the library failed, or a signal's handler
// raised, which first ends the running pulse.
bool AwaitFreePort(PortObject* self, bool for_pulse) noexcept;

// Waits for the end of the pulse running now, if any (and of the gap the
// library gives with it); false as AwaitFreePort.
bool AwaitPulseEnd(PortObject* self) noexcept;

// After a failed wait: ends the port's running pulse (its rest value
// written) if the port is still open, keeping the Python error.
void EndPulseAfterSignal(PortObject* self) noexcept;

}  // namespace portio_python
