#include "arguments.hpp"

#include <portio/port.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "errors.hpp"
#include "owned.hpp"

namespace portio_python {
namespace {

// Every long the check accepts fits the target; the errors say the range.
bool ToLongIn(PyObject* object, long low, long high, const char* what, long& value) noexcept {
  if (!PyLong_Check(object)) {
    PyErr_Format(PyExc_TypeError, "%s debe ser un entero, no %s", what, Py_TYPE(object)->tp_name);
    return false;
  }
  int overflow = 0;
  value = PyLong_AsLongAndOverflow(object, &overflow);
  if (value == -1 && PyErr_Occurred()) return false;
  if (overflow != 0 || value < low || value > high) {
    char message[160];
    std::snprintf(message, sizeof message, "%s fuera de rango: debe ir de %ld a %ld", what, low,
                  high);
    RaiseInvalid(message);
    return false;
  }
  return true;
}

}  // namespace

bool ToByte(PyObject* object, std::uint8_t& byte) noexcept {
  long value = 0;
  if (!ToLongIn(object, 0, 255, "el valor del registro", value)) return false;
  byte = static_cast<std::uint8_t>(value);
  return true;
}

bool ToPin(PyObject* object, unsigned& pin) noexcept {
  long value = 0;
  // Past the connector's 25 pins the library's own message applies.
  if (!ToLongIn(object, 0, 1000, "el número de patilla", value)) return false;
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
  if (PyLong_Check(object)) {
    // Whole seconds exactly, without going through a double.
    int overflow = 0;
    const long long seconds = PyLong_AsLongLongAndOverflow(object, &overflow);
    if (seconds == -1 && PyErr_Occurred()) return false;
    if (overflow == 0 && seconds >= 0 && seconds <= INT64_MAX / 1000000000) {
      nanoseconds = seconds * 1000000000;
      return true;
    }
  } else {
    const double seconds = PyFloat_AsDouble(object);
    if (seconds == -1.0 && PyErr_Occurred()) return false;
    // 9.2e9 s fits in int64 nanoseconds; NaN fails the comparison.
    if (seconds >= 0.0 && seconds < 9.2e9) {
      nanoseconds = static_cast<std::int64_t>(std::llround(seconds * 1e9));
      return true;
    }
  }
  RaiseInvalid(none_is_forever ? "la duración debe ser de 0 segundos o más (None: sin límite)"
                               : "la duración debe ser de 0 segundos o más");
  return false;
}

bool ToPortName(PyObject* object, std::vector<char>& name) noexcept {
  try {
    if (PyLong_Check(object)) {
      long base = 0;
      if (!ToLongIn(object, 1, 0xFFFF, "la dirección base", base)) return false;
      char text[16];
      const int length = std::snprintf(text, sizeof text, "0x%lx", base);
      name.assign(text, text + length + 1);
      return true;
    }
    if (PyUnicode_Check(object)) {
      Py_ssize_t length = 0;
      const char* text = PyUnicode_AsUTF8AndSize(object, &length);
      if (text == nullptr) return false;
      if (static_cast<Py_ssize_t>(std::strlen(text)) != length) {
        RaiseInvalid("el nombre del puerto contiene un carácter nulo");
        return false;
      }
      name.assign(text, text + length + 1);
      return true;
    }
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return false;
  }
  PyErr_Format(PyExc_TypeError,
               "el puerto es un nombre (\"0x378\", \"parport0\", \"/dev/parport0\") o una "
               "dirección entera, no %s",
               Py_TYPE(object)->tp_name);
  return false;
}

bool ToBackend(PyObject* object, int& backend) noexcept {
  if (object == Py_None) {
    backend = PORTIO_BACKEND_DEFAULT;
    return true;
  }
  if (!PyUnicode_Check(object)) {
    PyErr_Format(PyExc_TypeError,
                 "backend debe ser None o un nombre (\"sim\", \"ppdev\"...), no %s",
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
    PyErr_Format(PyExc_TypeError, "las patillas van en un dict {patilla: nivel}, no %s",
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
    if (PyLong_Check(object)) {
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
