// portio._portio: the compiled part of the package portio, written on the
// CPython C API so that a register write from Python costs little more than
// the library call itself.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "errors.hpp"
#include "port_object.hpp"
#include "system_calls.hpp"

namespace {

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "portio._portio",
    "The compiled part of portio: use the package portio instead.",
    -1,
    portio_python::system_functions,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__portio() {
  PyObject* module = PyModule_Create(&module_definition);
  if (module == nullptr) return nullptr;
  if (!portio_python::AddErrorClasses(module) || !portio_python::AddPortType(module)) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
