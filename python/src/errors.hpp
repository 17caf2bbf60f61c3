// The module's exceptions: one class per kind of the library's failures,
// raised with the library's own message (what failed and how to fix it).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// Creates the exception classes and adds them to the module. false with a
// Python error set when that fails.
bool AddErrorClasses(PyObject* module) noexcept;

// Raises the exception of the calling thread's last library failure, with
// its message. Always returns nullptr, for `return RaiseLibraryError();`.
PyObject* RaiseLibraryError() noexcept;

// The module's own refusals, before anything reaches the library.
PyObject* RaiseInvalid(const char* message) noexcept;
PyObject* RaiseClosed() noexcept;

}  // namespace portio_python
