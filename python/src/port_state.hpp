// The state of one portio.Port that its methods share (port_object.cpp,
// port_timing.cpp), inside the compiled module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <portio/port.h>

#include "interpreter_lock.hpp"

namespace portio_python {

struct PortObject {
  PyObject_HEAD portio_port* port;
  // Calls on this port now running without the interpreter lock; close()
  // waits for them, so the library never sees a use after its close.
  int calls_in_flight;
  // Set while close() waits: new calls are refused, waits end early.
  bool closing;
  // A pulse started without waiting may still run, or the port's gap
  // after a pulse may not have passed: the next write waits for them, so it
  // gives up the interpreter lock meanwhile.
  bool pulse_may_run;
  // set_pulse_gap() gave a gap above 0.
  bool has_pulse_gap;
  // Counts those pulses, so that a write clears the mark only when no other
  // thread started one while it waited.
  unsigned pulses_started;
};

// Marks one call that gives up the interpreter lock. Made and destroyed
// with the lock held.
class CallInFlight {
 public:
  explicit CallInFlight(PortObject* self) noexcept : self_(self) { ++self_->calls_in_flight; }
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;
  ~CallInFlight() { --self_->calls_in_flight; }

 private:
  PortObject* self_;
};

inline bool IsOpen(PortObject* self) noexcept {
  return self->port != nullptr && !self->closing;
}

// Runs a write that waits for a running pulse: with the interpreter lock
// when no pulse can run (the write takes well under a microsecond), without
// it after a pulse started without waiting. true when it worked.
template <typename Write>
bool WhilePulseMayRun(PortObject* self, Write write) noexcept {
  if (!self->pulse_may_run) return write() == 0;
  const unsigned pulses_before = self->pulses_started;
  int result = 0;
  {
    CallInFlight in_flight(self);
    result = Unlocked(write);
  }
  // The write waited for the pulse's end.
  if (self->pulses_started == pulses_before) self->pulse_may_run = false;
  return result == 0;
}

}  // namespace portio_python
