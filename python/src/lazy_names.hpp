// The module's attributes that are made at their first use rather than at
// the import: the error classes and the result types of pulses, waits and
// watches. A program that meets no error and sends no pulse never pays for
// them at its start.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// The module's __getattr__ (PEP 562), which makes them; ended by an entry
// of nullptrs.
extern PyMethodDef lazy_name_functions[];

}  // namespace portio_python
