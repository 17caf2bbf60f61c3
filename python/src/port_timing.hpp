// portio.Port's pulses and waits, and the types of their results.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// The methods, ended by an entry of nullptrs.
extern const PyMethodDef* const timing_methods;

// Makes PulseTimes and Change and adds them to the module.
bool AddTimingTypes(PyObject* module) noexcept;

}  // namespace portio_python
