// portio.Port: one opened port of the library, a thin layer over its calls.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// Readies the type and the result types of its methods and adds them to the
// module. false with a Python error set when that fails.
bool AddPortType(PyObject* module) noexcept;

}  // namespace portio_python
