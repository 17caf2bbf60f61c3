// The module's exceptions: one class per kind of the library's failures,
// raised with the library's own message (what failed and how to fix it).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

// The exception classes are made at the first error or at the first use of
// one of their names, as attributes of the module (lazy_names.hpp). true
// when name is one of theirs ("PortBusyError"); *found is then a new
// reference to the class, or nullptr with a Python error set.
bool LookUpErrorClass(const char* name, PyObject** found) noexcept;

// Raises the exception of the calling thread's last library failure, with
// its message. Always returns nullptr, for `return RaiseLibraryError();`.
PyObject* RaiseLibraryError() noexcept;
// After a read that returned its value but ended with a failure all the
// same (PORTIO_ERROR_AFTER_ACCESS): the exception carries the value read as
// its attribute `value`.
PyObject* RaiseLibraryErrorAfterRead(long value) noexcept;
// Whether the call that just returned a value failed after its access.
bool FailedAfterAccess() noexcept;

// The module's own refusals, before anything reaches the library.
PyObject* RaiseInvalid(const char* message) noexcept;
PyObject* RaiseClosed() noexcept;

}  // namespace portio_python
