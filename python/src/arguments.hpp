// Python arguments turned into the library's types, checked once here; a
// wrong one raises PortInvalidError (or TypeError for a wrong type).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <vector>

namespace portio_python {

// A register value, 0-255.
bool ToByte(PyObject* object, std::uint8_t& byte) noexcept;
// A register value, 0-255, or None: -1 (a register left as it is).
bool ToOptionalByte(PyObject* object, int& value) noexcept;
// A pin number; the library itself says which numbers are signal pins.
bool ToPin(PyObject* object, unsigned& pin) noexcept;
// An electrical level: any true value is high, as in the library.
bool ToLevel(PyObject* object, int& level) noexcept;
// A duration in seconds (int or float, not negative) in nanoseconds;
// None is "for ever" (-1) where allowed.
bool ToNanoseconds(PyObject* object, bool none_is_forever, std::int64_t& nanoseconds) noexcept;
// A port name as the library takes it: a str or path, or an integer: a
// kernel index below 0x100 ("parport1"), else a base address ("0x378").
bool ToPortName(PyObject* object, std::vector<char>& name) noexcept;
// A backend: None for the environment's, else its name.
bool ToBackend(PyObject* object, int& backend) noexcept;
// Pins and their levels from a mapping {pin: level}.
bool ToPinLevels(PyObject* mapping, std::vector<unsigned>& pins, std::vector<int>& levels) noexcept;
// Pins from an int or an iterable of ints, or pins and the levels the
// caller knows from a mapping {pin: level}; -1 for a pin of unknown level.
bool ToWatchedPins(PyObject* object, std::vector<unsigned>& pins,
                   std::vector<int>& levels) noexcept;

}  // namespace portio_python
