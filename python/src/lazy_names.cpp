#include "lazy_names.hpp"

#include "errors.hpp"
#include "port_events.hpp"
#include "port_timing.hpp"

namespace portio_python {
namespace {

using LookUp = bool (*)(const char* name, PyObject** found) noexcept;
constexpr LookUp look_ups[] = {LookUpErrorClass, LookUpTimingType, LookUpEventType};

// Called only for a name the module does not have yet: once made, the
// object is kept in the module, where the next look-up finds it.
PyObject* ModuleGetAttr(PyObject* module, PyObject* name) noexcept {
  const char* text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
  if (text == nullptr) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "attribute name must be a string");
    return nullptr;
  }
  for (const LookUp look_up : look_ups) {
    PyObject* found = nullptr;
    if (!look_up(text, &found)) continue;
    if (found != nullptr && PyModule_AddObjectRef(module, text, found) < 0) Py_CLEAR(found);
    return found;
  }
  PyErr_Format(PyExc_AttributeError, "module '%s' has no attribute '%s'", PyModule_GetName(module),
               text);
  return nullptr;
}

}  // namespace

PyMethodDef lazy_name_functions[] = {{"__getattr__", ModuleGetAttr, METH_O, nullptr},
                                     {nullptr, nullptr, 0, nullptr}};

}  // namespace portio_python
