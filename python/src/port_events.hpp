// portio.Port's watches of the input pins: Port.events() and
// Port.wait_for_edge(), the library's timed edges as Python objects.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "port_handle.hpp"

namespace portio_python {

// The methods, ended by an entry of nullptrs.
extern const PyMethodDef* const event_methods;
// Edge and EdgeWatch, made at the first watch or the first use of their
// names. true when name is one of theirs; *found is then a new reference
// to the type, or nullptr with a Python error set.
bool LookUpEventType(const char* name, PyObject** found) noexcept;
// Before the port closes: closes every watch still open on it (each one's
// waits end first).
void CloseWatchesOf(PortObject* port) noexcept;

}  // namespace portio_python
