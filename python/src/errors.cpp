#include "errors.hpp"

#include <portio/port.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "owned.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

struct ErrorClass {
  const char* name;  // as Python shows it, "portio.PortBusyError"
  const char* kind;  // its `kind` attribute
  int error_number;  // its errno, as the old module's OSError would have it; 0 for none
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
    {"portio.PortError", "failed", 0,
     "A failure of the port library, an OSError: str(error) is its message for the\n"
     "user, with the fix where one is known; error.errno its errno (ENOENT, EACCES,\n"
     "EBUSY, EINVAL...); error.kind names the kind of failure. Nothing reached the\n"
     "port unless the error is a PortAfterAccessError."},
    {"portio.PortAfterAccessError", "after-access", EIO,
     "The access reached the port (the byte is on the lines, or the register was read),\n"
     "but a step after it failed: its line in PORTIO_TRACE could not be written."},
    {"portio.PortInvalidError", "invalid", EINVAL,
     "A wrong argument: an unknown port name, pin, backend or register, a value the\n"
     "register does not take. Also a ValueError."},
    {"portio.PortNotFoundError", "not-found", ENOENT,
     "No such port on this system. Also a FileNotFoundError."},
    {"portio.PortPermissionError", "permission", EACCES,
     "This user may not open the port's device or use direct I/O; the message says how\n"
     "to get the right (for ppdev: membership of the group lp). Also a PermissionError."},
    {"portio.PortBusyError", "busy", EBUSY,
     "Another driver or program holds the port (often the printer driver lp); errno\n"
     "EBUSY. The message names the holder where the kernel tells it."},
    {"portio.PortSettingError", "setting", EINVAL,
     "A PORTIO_* setting of the environment is wrong; the message names it."},
    {"portio.PortIOError", "io", EIO,
     "The port stopped answering, or its simulated file was damaged."},
    {"portio.PortClosedError", "closed", EBADF,
     "The Port was used after close(). Also a PortInvalidError and a ValueError."},
}};

std::size_t IndexOfKind(int kind) noexcept {
  switch (kind) {
    case PORTIO_ERROR_AFTER_ACCESS:
      return kAfterAccess;
    case PORTIO_ERROR_INVALID:
      return kInvalid;
    case PORTIO_ERROR_NOT_FOUND:
      return kNotFound;
    case PORTIO_ERROR_PERMISSION:
      return kPermission;
    case PORTIO_ERROR_BUSY:
      return kBusy;
    case PORTIO_ERROR_SETTING:
      return kSetting;
    case PORTIO_ERROR_IO:
      return kIo;
    default:
      return kPortError;
  }
}

// str(error) is the library's message alone, without OSError's "[Errno 16]".
PyObject* ErrorText(PyObject*, PyObject* error) noexcept {
  const Owned text(PyObject_GetAttrString(error, "strerror"));
  if (!text) return nullptr;
  if (PyUnicode_Check(text.get())) return Py_NewRef(text.get());
  return PyObject_CallMethod(PyExc_OSError, "__str__", "O", error);
}
PyMethodDef error_text_method = {"__str__", ErrorText, METH_O, nullptr};

// An instance of the class at index with its errno and message; nullptr
// with a Python error when it cannot be made.
// Made all at once, at the first error or the first use of one of their
// names: a program that meets no error does not pay for them at its start.
// Made into locals first, so that a failure half-way leaves none made.
bool MadeErrorClasses() noexcept {
  if (classes[kPortError].object != nullptr) return true;
  std::array<PyObject*, kClassCount> made{};
  // The bases of each class. PortError is an OSError, so that the `except
  // OSError:` around the old parallel module's open still catches; each kind
  // is also the OSError subclass of its errno, and the invalid kinds are
  // ValueErrors as well (as io.UnsupportedOperation is both).
  const auto base_of = [&made](std::size_t index) -> PyObject* {
    switch (index) {
      case kPortError:
        return Py_NewRef(PyExc_OSError);
      case kInvalid:
        return PyTuple_Pack(2, made[kPortError], PyExc_ValueError);
      case kNotFound:
        return PyTuple_Pack(2, made[kPortError], PyExc_FileNotFoundError);
      case kPermission:
        return PyTuple_Pack(2, made[kPortError], PyExc_PermissionError);
      case kClosed:
        return Py_NewRef(made[kInvalid]);
      default:
        return Py_NewRef(made[kPortError]);
    }
  };
  const auto forget = [&made] {
    for (PyObject*& object : made) Py_CLEAR(object);
    return false;
  };
  for (std::size_t i = 0; i < kClassCount; ++i) {
    const ErrorClass& error_class = classes[i];
    const Owned bases(base_of(i));
    const Owned members(Py_BuildValue("{ss}", "kind", error_class.kind));
    if (!bases || !members) return forget();
    if (i == kPortError) {
      const Owned function(PyCFunction_New(&error_text_method, nullptr));
      const Owned method(function ? PyInstanceMethod_New(function.get()) : nullptr);
      if (!method || PyDict_SetItemString(members.get(), "__str__", method.get()) < 0) {
        return forget();
      }
    }
    made[i] =
        PyErr_NewExceptionWithDoc(error_class.name, error_class.doc, bases.get(), members.get());
    if (made[i] == nullptr) return forget();
  }
  // Making them ran Python code, which may have let another thread make them.
  if (classes[kPortError].object != nullptr) {
    forget();
    return true;
  }
  for (std::size_t i = 0; i < kClassCount; ++i) classes[i].object = made[i];
  return true;
}

PyObject* NewError(std::size_t index, const char* message) noexcept {
  if (!MadeErrorClasses()) return nullptr;
  const ErrorClass& error_class = classes[index];
  if (error_class.error_number == 0) {
    return PyObject_CallFunction(error_class.object, "s", message);
  }
  return PyObject_CallFunction(error_class.object, "is", error_class.error_number, message);
}

PyObject* Raise(std::size_t index, const char* message) noexcept {
  const Owned error(NewError(index, message));
  if (error) PyErr_SetObject(classes[index].object, error.get());
  return nullptr;
}

}  // namespace

bool LookUpErrorClass(const char* name, PyObject** found) noexcept {
  for (const ErrorClass& error_class : classes) {
    if (std::strcmp(name, error_class.name + sizeof("portio.") - 1) != 0) continue;
    *found = MadeErrorClasses() ? Py_NewRef(error_class.object) : nullptr;
    return true;
  }
  return false;
}

namespace {

const char* LibraryMessage() noexcept {
  const char* message = portio_error_message();
  return message == nullptr || *message == '\0' ? Tr("the port library failed without saying why")
                                                : message;
}

}  // namespace

PyObject* RaiseLibraryError() noexcept {
  return Raise(IndexOfKind(portio_error_kind()), LibraryMessage());
}

bool FailedAfterAccess() noexcept {
  return portio_error_kind() != PORTIO_OK;
}

PyObject* RaiseLibraryErrorAfterRead(long value) noexcept {
  const std::size_t index = IndexOfKind(portio_error_kind());
  const Owned error(NewError(index, LibraryMessage()));
  const Owned value_object(PyLong_FromLong(value));
  if (!error || !value_object) return nullptr;
  if (PyObject_SetAttrString(error.get(), "value", value_object.get()) < 0) return nullptr;
  PyErr_SetObject(classes[index].object, error.get());
  return nullptr;
}

PyObject* RaiseInvalid(const char* message) noexcept {
  return Raise(kInvalid, message);
}

PyObject* RaiseClosed() noexcept {
  return Raise(kClosed, Tr("the port is closed: open it again with portio.Port()"));
}

}  // namespace portio_python
