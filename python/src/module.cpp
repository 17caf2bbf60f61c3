// portio._portio: the compiled part of the package portio, written on the
// CPython C API so that a register write from Python costs little more than
// the library call itself.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "lazy_names.hpp"
#include "port_object.hpp"
#include "system_calls.hpp"

namespace {

int ExecuteModule(PyObject* module) noexcept {
  if (!portio_python::AddPortType(module) ||
      PyModule_AddFunctions(module, portio_python::lazy_name_functions) < 0) {
    return -1;
  }
  return PyModule_AddStringConstant(module, "__version__", PORTIO_PYTHON_VERSION);
}

// Multi-phase initialisation: the interpreter makes the module object and
// runs ExecuteModule on it, at each import that makes one anew.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(ExecuteModule)},
#ifdef Py_mod_multiple_interpreters
    // The error classes are the process's: one interpreter only.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "portio._portio",
    "The compiled part of portio: use the package portio instead.",
    0,
    portio_python::system_functions,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__portio() {
  return PyModuleDef_Init(&module_definition);
}
