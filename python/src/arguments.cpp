#include "arguments.hpp"

#include <portio/port.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "errors.hpp"
#include "owned.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

// Every long the check accepts fits the target; the errors say the range.
// A type error is in English whatever the locale, as the interpreter's own
// are; what (marked for the catalogue) is translated in the range's message.
// Any integer: an int, or what has __index__ (numpy's integer scalars, an
// IntEnum), as the old parallel module's struct.pack takes them.
bool ToLongIn(PyObject* object, long low, long high, const char* what, long& value) noexcept {
  if (!PyIndex_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s must be an integer, not %s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  const Owned integer(PyLong_CheckExact(object) ? Py_NewRef(object) : PyNumber_Index(object));
  if (!integer) return false;
  int overflow = 0;
  value = PyLong_AsLongAndOverflow(integer.get(), &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < low || value > high) {
    try {
      RaiseInvalid(Format(Tr("%s out of range: it goes from %s to %s"),
                          {Tr(what), std::to_string(low), std::to_string(high)})
                       .c_str());
    } catch (const std::bad_alloc&) {
      PyErr_NoMemory();
    }
    return false;
  }
  return true;
}

// The least integer taken as a base address; smaller ones are kernel indexes.
constexpr long kFirstBase = 0x100;

// The longest duration taken, in seconds: its nanoseconds fit in int64.
constexpr long long kLongestSeconds = 9'000'000'000;

}  // namespace

bool ToByte(PyObject* object, std::uint8_t& byte) noexcept {
  long value = 0;
  if (!ToLongIn(object, 0, 255, TrMark("the register's value"), value)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

bool ToOptionalByte(PyObject* object, int& value) noexcept {
  value = -1;
  if (object == Py_None) return true;
  std::uint8_t byte = 0;
  if (!ToByte(object, byte)) return false;
  value = byte;
  return true;
}

bool ToPin(PyObject* object, unsigned& pin) noexcept {
  long value = 0;
  // Past the connector's 25 pins the library's own message applies.
  if (!ToLongIn(object, 0, 1000, TrMark("the pin's number"), value)) return false;
  pin = static_cast<unsigned>(value);
  return true;
}

bool ToLevel(PyObject* object, int& level) noexcept {
  const int truth = PyObject_IsTrue(object);
  if (truth < 0) return false;
  level = truth;
  return true;
}

bool ToNanoseconds(PyObject* object, bool none_is_forever, std::int64_t& nanoseconds) noexcept {
  if (object == Py_None && none_is_forever) {
    nanoseconds = -1;
    return true;
  }
  if (PyIndex_Check(object)) {
    // Whole seconds exactly, without going through a double.
    const Owned integer(PyNumber_Index(object));
    if (!integer) return false;
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(integer.get(), &overflow);
    if (seconds == -1 && PyErr_Occurred()) return false;
    if (overflow == 0 && seconds >= 0 && seconds <= kLongestSeconds) {
      nanoseconds = seconds * 1000000000;
      return true;
    }
  } else {
    const double seconds = PyFloat_AsDouble(object);
    if (seconds == -1.0 && PyErr_Occurred()) return false;
    // NaN fails the comparison.
    if (seconds >= 0.0 && seconds <= static_cast<double>(kLongestSeconds)) {
      nanoseconds = static_cast<std::int64_t>(std::llround(seconds * 1e9));
      return true;
    }
  }
  RaiseInvalid(none_is_forever ? Tr("a duration is 0 to 9e9 seconds (None: no limit)")
                               : Tr("a duration is 0 to 9e9 seconds"));
  return false;
}

bool ToPortName(PyObject* object, std::vector<char>& name) noexcept {
  try {
    if (!PyUnicode_Check(object) && !PyObject_HasAttrString(object, "__fspath__") &&
        PyIndex_Check(object)) {
      // Below 0x100 no port has its registers: the number is the kernel's
      // index, as the old parallel module takes it; from 0x100 on a base.
      long number = 0;
      if (!ToLongIn(object, 0, 0xFFFF, TrMark("the port (a kernel index or a base address)"),
                    number)) {
        return false;
      }
      char text[24];
      const int length =
          std::snprintf(text, sizeof text, number < kFirstBase ? "parport%ld" : "0x%lx", number);
      name.assign(text, text + length + 1);
      return true;
    }
    // A device's path may come as a pathlib.Path.
    const Owned text_object(PyUnicode_Check(object) || !PyObject_HasAttrString(object, "__fspath__")
                                ? Py_NewRef(object)
                                : PyOS_FSPath(object));
    if (!text_object) return false;
    if (PyUnicode_Check(text_object.get())) {
      Py_ssize_t length = 0;
      const char* text = PyUnicode_AsUTF8AndSize(text_object.get(), &length);
      if (text == nullptr) return false;
      if (static_cast<Py_ssize_t>(std::strlen(text)) != length) {
        RaiseInvalid(Tr("the port's name holds a null character"));
        return false;
      }
      name.assign(text, text + length + 1);
      return true;
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
  // The words go in as an argument: a format string must be ASCII.
  PyErr_Format(PyExc_TypeError, "%s%s",
               "the port is a name (\"0x378\", \"parport0\", \"/dev/parport0\"), a kernel "
               "index (0) or an integer address (0x378), not ",
               Py_TYPE(object)->tp_name);
  return false;
}

bool ToBackend(PyObject* object, int& backend) noexcept {
  if (object == Py_None) {
    backend = PORTIO_BACKEND_DEFAULT;
    return true;
  }
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError, "backend must be None or a name (\"sim\", \"ppdev\"...), not %s",
                 Py_TYPE(object)->tp_name);
    return false;
  }
  const char* text = PyUnicode_AsUTF8(object);
  if (text == nullptr) return false;
  backend = portio_backend_from_name(text);
  if (backend < 0) {
    RaiseLibraryError();
    return false;
  }
  return true;
}

bool ToPinLevels(PyObject* mapping, std::vector<unsigned>& pins,
                 std::vector<int>& levels) noexcept {
  if (!PyDict_Check(mapping)) {
    PyErr_Format(PyExc_TypeError, "the pins go in a dict {pin: level}, not %s",
                 Py_TYPE(mapping)->tp_name);
    return false;
  }
  try {
    Py_ssize_t position = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (PyDict_Next(mapping, &position, &key, &value)) {
      unsigned pin = 0;
      int level = 0;
      if (!ToPin(key, pin) || !ToLevel(value, level)) return false;
      pins.push_back(pin);
      levels.push_back(level);
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
  return true;
}

bool ToWatchedPins(PyObject* object, std::vector<unsigned>& pins,
                   std::vector<int>& levels) noexcept {
  try {
    if (PyDict_Check(object)) {
      Py_ssize_t position = 0;
      PyObject* key = nullptr;
      PyObject* value = nullptr;
      while (PyDict_Next(object, &position, &key, &value)) {
        unsigned pin = 0;
        int level = -1;
        if (!ToPin(key, pin)) return false;
        if (value != Py_None && !ToLevel(value, level)) return false;
        pins.push_back(pin);
        levels.push_back(level);
      }
      return true;
    }
    if (PyIndex_Check(object)) {
      unsigned pin = 0;
      if (!ToPin(object, pin)) return false;
      pins.push_back(pin);
      levels.push_back(-1);
      return true;
    }
    const Owned iterator(PyObject_GetIter(object));
    if (!iterator) return false;
    while (true) {
      const Owned item(PyIter_Next(iterator.get()));
      if (!item) return !PyErr_Occurred();
      unsigned pin = 0;
      if (!ToPin(item.get(), pin)) return false;
      pins.push_back(pin);
      levels.push_back(-1);
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
}

}  // namespace portio_python
