// portio.Port's pulses and waits, and the types of their results.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// The methods, ended by an entry of nullptrs.
extern const PyMethodDef* const timing_methods;

// PulseTimes and Change, made at their first use. true when name is one of
// theirs; *found is then a new reference to the type, or nullptr with a
// Python error set.
bool LookUpTimingType(const char* name, PyObject** found) noexcept;

}  // namespace portio_python
