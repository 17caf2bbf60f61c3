// The library's calls that are not about one opened port: its version, the
// pin table, the inventory of ports and the diagnosis of one, as plain
// tuples; the package turns them into dataclasses.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace portio_python {

extern PyMethodDef system_functions[];

}  // namespace portio_python
