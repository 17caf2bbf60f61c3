#include "errors.hpp"

#include <portio/port.h>

#include <array>

namespace portio_python {
namespace {

struct ErrorClass {
  const char* name;  // as Python shows it, "portio.PortBusyError"
  const char* kind;  // its `kind` attribute
  const char* doc;
  PyObject* object = nullptr;
};

// The order is the order of creation: each base comes before its subclasses.
enum ClassIndex : std::size_t {
  kPortError,
  kAfterAccess,
  kInvalid,
  kNotFound,
  kPermission,
  kBusy,
  kSetting,
  kIo,
  kClosed,
  kClassCount
};

std::array<ErrorClass, kClassCount> classes = {{
    {"portio.PortError", "failed",
     "A failure of the port library. str(error) is its message for the user, with the\n"
     "fix where one is known; error.kind names the kind of failure. Nothing reached the\n"
     "port unless the error is a PortAfterAccessError."},
    {"portio.PortAfterAccessError", "after-access",
     "The access reached the port (the byte is on the lines, or the register was read),\n"
     "but a step after it failed: its line in PORTIO_TRACE could not be written."},
    {"portio.PortInvalidError", "invalid",
     "A wrong argument: an unknown port name, pin, backend or register, a value the\n"
     "register does not take. Also a ValueError."},
    {"portio.PortNotFoundError", "not-found", "No such port on this system."},
    {"portio.PortPermissionError", "permission",
     "This user may not open the port's device or use direct I/O; the message says how\n"
     "to get the right (for ppdev: membership of the group lp)."},
    {"portio.PortBusyError", "busy",
     "Another driver or program holds the port (often the printer driver lp)."},
    {"portio.PortSettingError", "setting",
     "A PORTIO_* setting of the environment is wrong; the message names it."},
    {"portio.PortIOError", "io", "The port stopped answering, or its simulated file was damaged."},
    {"portio.PortClosedError", "closed",
     "The Port was used after close(). Also a PortInvalidError and a ValueError."},
}};

PyObject* ClassOfKind(int kind) noexcept {
  switch (kind) {
    case PORTIO_ERROR_AFTER_ACCESS:
      return classes[kAfterAccess].object;
    case PORTIO_ERROR_INVALID:
      return classes[kInvalid].object;
    case PORTIO_ERROR_NOT_FOUND:
      return classes[kNotFound].object;
    case PORTIO_ERROR_PERMISSION:
      return classes[kPermission].object;
    case PORTIO_ERROR_BUSY:
      return classes[kBusy].object;
    case PORTIO_ERROR_SETTING:
      return classes[kSetting].object;
    case PORTIO_ERROR_IO:
      return classes[kIo].object;
    default:
      return classes[kPortError].object;
  }
}

// The bases of each class: PortError's is Exception; the invalid kinds are
// ValueErrors as well, so code that catches ValueError for a bad argument
// keeps working.
PyObject* BasesOf(std::size_t index) noexcept {
  switch (index) {
    case kPortError:
      return Py_NewRef(PyExc_Exception);
    case kInvalid:
      return PyTuple_Pack(2, classes[kPortError].object, PyExc_ValueError);
    case kClosed:
      return Py_NewRef(classes[kInvalid].object);
    default:
      return Py_NewRef(classes[kPortError].object);
  }
}

}  // namespace

bool AddErrorClasses(PyObject* module) noexcept {
  for (std::size_t i = 0; i < kClassCount; ++i) {
    ErrorClass& error_class = classes[i];
    PyObject* bases = BasesOf(i);
    PyObject* members = Py_BuildValue("{ss}", "kind", error_class.kind);
    if (bases == nullptr || members == nullptr) {
      Py_XDECREF(bases);
      Py_XDECREF(members);
      return false;
    }
    error_class.object =
        PyErr_NewExceptionWithDoc(error_class.name, error_class.doc, bases, members);
    Py_DECREF(bases);
    Py_DECREF(members);
    if (error_class.object == nullptr) return false;
    const char* short_name = error_class.name + sizeof("portio.") - 1;
    // The module keeps its own reference in `classes` for raising.
    if (PyModule_AddObjectRef(module, short_name, error_class.object) < 0) return false;
  }
  return true;
}

PyObject* RaiseLibraryError() noexcept {
  const int kind = portio_error_kind();
  const char* message = portio_error_message();
  if (message == nullptr || *message == '\0')
    message = "la biblioteca del puerto falló sin decir por qué";
  PyErr_SetString(ClassOfKind(kind), message);
  return nullptr;
}

PyObject* RaiseInvalid(const char* message) noexcept {
  PyErr_SetString(classes[kInvalid].object, message);
  return nullptr;
}

PyObject* RaiseClosed() noexcept {
  PyErr_SetString(classes[kClosed].object,
                  "el puerto está cerrado: ábralo de nuevo con portio.Port()");
  return nullptr;
}

}  // namespace portio_python
