// One portio.Port as its methods share it (port_object.cpp, port_timing.cpp,
// port_waits.cpp), inside the compiled module.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <portio/port.h>

namespace portio_python {

// Every library call on the port is made with the interpreter lock held and
// never waits in the library: the waits are the module's own sleeps, made
// without the lock (port_waits.hpp). So close() never meets a call running
// in another thread, and a signal is answered during any wait.
struct PortObject {
  PyObject_HEAD portio_port* port;
  // Threads that wait for a pulse's end to take its times: a pulse of
  // another thread does not start before they have them.
  unsigned collecting;
  // The watches open on the port (port_events.cpp), closed before it.
  void* watches;
};

inline bool IsOpen(const PortObject* self) noexcept {
  return self->port != nullptr;
}

}  // namespace portio_python
