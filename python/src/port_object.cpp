#include "port_object.hpp"

#include <portio/port.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "owned.hpp"

namespace portio_python {
namespace {

struct PortObject {
  PyObject_HEAD portio_port* port;
  // Calls on this port now running without the interpreter lock; close()
  // waits for them, so the library never sees a use after its close.
  int unlocked_calls;
  // Set while close() waits: new calls are refused, waits end early.
  bool closing;
};

// Marks one call that gives up the interpreter lock. Made and destroyed
// with the lock held.
class UnlockedCall {
 public:
  explicit UnlockedCall(PortObject* self) noexcept : self_(self) { ++self_->unlocked_calls; }
  UnlockedCall(const UnlockedCall&) = delete;
  UnlockedCall& operator=(const UnlockedCall&) = delete;
  ~UnlockedCall() { --self_->unlocked_calls; }

 private:
  PortObject* self_;
};

// Waits for the end of a pulse or an input change are cut into slices this
// long, so that Ctrl-C and close() are answered in time.
constexpr std::int64_t kWaitSliceNs = 50'000'000;

// Made once with the module, which keeps them alive.
PyTypeObject* pulse_times_type = nullptr;
PyTypeObject* change_type = nullptr;

PyStructSequence_Field pulse_times_fields[] = {
    {"start_ns",
     "CLOCK_MONOTONIC time (as time.monotonic_ns()) right after the pulse's value "
     "reached the port"},
    {"end_ns", "the same right after the rest value reached the port"},
    {"realtime", "True if the pulse ran with real-time scheduling"},
    {nullptr, nullptr}};
PyStructSequence_Desc pulse_times_desc = {
    "portio.PulseTimes",
    "The times of one pulse, in nanoseconds of CLOCK_MONOTONIC (the clock of\n"
    "time.monotonic_ns()): end_ns - start_ns is the width the lines really had.",
    pulse_times_fields, 3};

PyStructSequence_Field change_fields[] = {
    {"changed", "the pins whose level differs from the one known before, in the order asked"},
    {"levels", "dict {pin: electrical level} of the last reading"},
    {"time_ns", "CLOCK_MONOTONIC time (as time.monotonic_ns()) of that reading"},
    {nullptr, nullptr}};
PyStructSequence_Desc change_desc = {
    "portio.Change", "What Port.wait_for_change() saw change, and when.", change_fields, 3};

bool IsOpen(PortObject* self) noexcept {
  return self->port != nullptr && !self->closing;
}

PyObject* PulseTimesObject(const portio_pulse_times& times) noexcept {
  Owned result(PyStructSequence_New(pulse_times_type));
  if (!result) return nullptr;
  PyObject* start = PyLong_FromLongLong(times.start_ns);
  PyObject* end = PyLong_FromLongLong(times.end_ns);
  PyStructSequence_SetItem(result.get(), 0, start);
  PyStructSequence_SetItem(result.get(), 1, end);
  PyStructSequence_SetItem(result.get(), 2, PyBool_FromLong(times.realtime));
  if (start == nullptr || end == nullptr) return nullptr;
  return result.release();
}

// ---- Opening and closing ---------------------------------------------------

PyObject* PortNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const char* keywords[] = {"port", "backend", nullptr};
  PyObject* port_argument = Py_None;
  PyObject* backend_argument = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:Port", const_cast<char**>(keywords),
                                   &port_argument, &backend_argument)) {
    return nullptr;
  }
  std::vector<char> name;
  if (port_argument != Py_None && !ToPortName(port_argument, name)) return nullptr;
  int backend = PORTIO_BACKEND_DEFAULT;
  if (!ToBackend(backend_argument, backend)) return nullptr;

  Owned self(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  portio_port* port = nullptr;
  const char* name_text = name.empty() ? nullptr : name.data();
  Py_BEGIN_ALLOW_THREADS port = portio_port_open(name_text, static_cast<portio_backend>(backend));
  Py_END_ALLOW_THREADS if (port == nullptr) return RaiseLibraryError();
  reinterpret_cast<PortObject*>(self.get())->port = port;
  return self.release();
}

void CloseNow(PortObject* self) noexcept {
  if (self->port == nullptr) return;
  self->closing = true;
  while (self->unlocked_calls > 0) {
    Py_BEGIN_ALLOW_THREADS std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Py_END_ALLOW_THREADS
  }
  // Taken with the lock held, so a second close() at the same time finds
  // nothing left to close.
  portio_port* port = self->port;
  self->port = nullptr;
  self->closing = false;
  if (port == nullptr) return;
  Py_BEGIN_ALLOW_THREADS portio_port_close(port);
  Py_END_ALLOW_THREADS
}

void PortDealloc(PyObject* object) noexcept {
  CloseNow(reinterpret_cast<PortObject*>(object));
  // A heap type: each object holds a reference to it.
  PyTypeObject* type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);
}

PyDoc_STRVAR(close_doc,
             "close($self, /)\n--\n\n"
             "Releases the port: ends a running pulse (its rest value written first), gives\n"
             "the claim back and closes the device. Writes nothing else, so the lines keep\n"
             "their levels. Calling it again does nothing; any other use afterwards raises\n"
             "PortClosedError. Waits for calls running in other threads to end first.");
PyObject* PortClose(PyObject* self, PyObject*) noexcept {
  CloseNow(reinterpret_cast<PortObject*>(self));
  Py_RETURN_NONE;
}

PyObject* PortEnter(PyObject* self, PyObject*) noexcept {
  if (!IsOpen(reinterpret_cast<PortObject*>(self))) return RaiseClosed();
  return Py_NewRef(self);
}

PyObject* PortExit(PyObject* self, PyObject*) noexcept {
  CloseNow(reinterpret_cast<PortObject*>(self));
  Py_RETURN_FALSE;
}

PyObject* PortRepr(PyObject* object) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (self->port == nullptr) return PyUnicode_FromString("<portio.Port closed>");
  return PyUnicode_FromFormat("<portio.Port 0x%x backend=%s>",
                              static_cast<unsigned>(portio_port_base(self->port)),
                              portio_backend_name(portio_port_backend(self->port)));
}

// ---- Registers ----------------------------------------------------------------

PyObject* ReadRegister(PortObject* self, portio_register reg) noexcept {
  if (!IsOpen(self)) return RaiseClosed();
  const int value = portio_port_read(self->port, reg);
  if (value < 0) return RaiseLibraryError();
  return PyLong_FromLong(value);
}

int WriteRegister(PortObject* self, portio_register reg, PyObject* value) noexcept {
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "un registro no se puede borrar");
    return -1;
  }
  if (!IsOpen(self)) {
    RaiseClosed();
    return -1;
  }
  std::uint8_t byte = 0;
  if (!ToByte(value, byte)) return -1;
  if (portio_port_write(self->port, reg, byte) != 0) {
    RaiseLibraryError();
    return -1;
  }
  return 0;
}

PyObject* GetData(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_DATA);
}
int SetData(PyObject* self, PyObject* value, void*) noexcept {
  return WriteRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_DATA, value);
}
PyObject* GetStatus(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_STATUS);
}
PyObject* GetControl(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_CONTROL);
}
int SetControl(PyObject* self, PyObject* value, void*) noexcept {
  return WriteRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_CONTROL, value);
}

PyObject* GetBase(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  return PyLong_FromLong(portio_port_base(self->port));
}

PyObject* GetBackend(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  return PyUnicode_FromString(portio_backend_name(portio_port_backend(self->port)));
}

PyObject* GetClosed(PyObject* object, void*) noexcept {
  return PyBool_FromLong(reinterpret_cast<PortObject*>(object)->port == nullptr);
}

// ---- Pins ---------------------------------------------------------------------

PyDoc_STRVAR(pin_doc,
             "pin($self, pin, /)\n--\n\n"
             "The electrical level of signal pin 1-17, 0 (low) or 1 (high), read from its\n"
             "register; the library undoes the hardware's inversion of pins 1, 11, 14 and\n"
             "17, so 1 is always the high level on the connector.");
PyObject* PortPin(PyObject* object, PyObject* pin_argument) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  unsigned pin = 0;
  if (!ToPin(pin_argument, pin)) return nullptr;
  const int level = portio_port_get_pin(self->port, pin);
  if (level < 0) return RaiseLibraryError();
  return PyLong_FromLong(level);
}

PyObject* SetPins(PortObject* self, const std::vector<unsigned>& pins,
                  const std::vector<int>& levels) noexcept {
  if (portio_port_set_pins(self->port, pins.data(), levels.data(), pins.size()) != 0) {
    return RaiseLibraryError();
  }
  Py_RETURN_NONE;
}

PyDoc_STRVAR(set_pin_doc,
             "set_pin($self, pin, level, /)\n--\n\n"
             "Puts output pin 1-9, 14, 16 or 17 at an electrical level (any true value is\n"
             "high): its register is read once and written once, its other bits kept.\n"
             "Input pins (10-13, 15) raise PortInvalidError.");
PyObject* PortSetPin(PyObject* object, PyObject* const* args, Py_ssize_t count) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!_PyArg_CheckPositional("set_pin", count, 2, 2)) return nullptr;
  if (!IsOpen(self)) return RaiseClosed();
  unsigned pin = 0;
  int level = 0;
  if (!ToPin(args[0], pin) || !ToLevel(args[1], level)) return nullptr;
  if (portio_port_set_pins(self->port, &pin, &level, 1) != 0) return RaiseLibraryError();
  Py_RETURN_NONE;
}

PyDoc_STRVAR(set_pins_doc,
             "set_pins($self, levels, /)\n--\n\n"
             "Puts several output pins at electrical levels at once, from a dict\n"
             "{pin: level}: each register concerned is read once and written once, data\n"
             "first. An input pin or an unknown one refuses the whole call before anything\n"
             "is written.");
PyObject* PortSetPins(PyObject* object, PyObject* mapping) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  std::vector<unsigned> pins;
  std::vector<int> levels;
  if (!ToPinLevels(mapping, pins, levels)) return nullptr;
  return SetPins(self, pins, levels);
}

// ---- Pulses -------------------------------------------------------------------

bool ToPulseRegister(const char* name, portio_register& reg) noexcept {
  const std::string_view text = name;
  if (text == "data") {
    reg = PORTIO_REGISTER_DATA;
  } else if (text == "control") {
    reg = PORTIO_REGISTER_CONTROL;
  } else {
    RaiseInvalid("el registro de un pulso es \"data\" o \"control\"");
    return false;
  }
  return true;
}

// Runs a pulse call without the interpreter lock and gives its times, or
// None when it was started without waiting.
template <typename PulseCall>
PyObject* RunPulse(PortObject* self, bool wait, PulseCall call) noexcept {
  portio_pulse_times times{};
  int result = 0;
  {
    UnlockedCall unlocked(self);
    Py_BEGIN_ALLOW_THREADS result = call(wait ? 0u : PORTIO_PULSE_NOWAIT, &times);
    Py_END_ALLOW_THREADS
  }
  if (result != 0) return RaiseLibraryError();
  if (!wait) Py_RETURN_NONE;
  return PulseTimesObject(times);
}

PyDoc_STRVAR(pulse_doc,
             "pulse($self, /, value, width, rest=None, wait=True, *, register='data')\n--\n\n"
             "Puts value on the data register (or register='control'), holds it for width\n"
             "seconds and writes rest (None: the register's value before the pulse). The\n"
             "library times it on absolute deadlines; the rest value is always written once\n"
             "the pulse value reached the port.\n\n"
             "With wait=True (the default) returns after the end with the PulseTimes of its\n"
             "two edges (start_ns, end_ns in time.monotonic_ns() time). With wait=False\n"
             "returns None at once and the library ends the pulse from a thread of its own;\n"
             "wait_pulse() gives the times. A pulse started while another runs waits for its\n"
             "end (and for the gap, see set_pulse_gap()); so does any write.");
PyObject* PortPulse(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"value", "width", "rest", "wait", "register", nullptr};
  PyObject* value_argument = nullptr;
  PyObject* width_argument = nullptr;
  PyObject* rest_argument = Py_None;
  int wait = 1;
  const char* register_name = "data";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|Op$s:pulse", const_cast<char**>(keywords),
                                   &value_argument, &width_argument, &rest_argument, &wait,
                                   &register_name)) {
    return nullptr;
  }
  if (!IsOpen(self)) return RaiseClosed();
  std::uint8_t value = 0;
  std::int64_t width_ns = 0;
  portio_register reg = PORTIO_REGISTER_DATA;
  int rest = -1;
  if (!ToByte(value_argument, value) || !ToNanoseconds(width_argument, false, width_ns) ||
      !ToPulseRegister(register_name, reg)) {
    return nullptr;
  }
  if (rest_argument != Py_None) {
    std::uint8_t rest_byte = 0;
    if (!ToByte(rest_argument, rest_byte)) return nullptr;
    rest = rest_byte;
  }
  portio_port* port = self->port;
  return RunPulse(self, wait != 0, [=](unsigned flags, portio_pulse_times* times) {
    return portio_port_pulse(port, reg, value, rest, width_ns, flags, times);
  });
}

PyDoc_STRVAR(pulse_pins_doc,
             "pulse_pins($self, /, levels, width, wait=True)\n--\n\n"
             "A pulse of output pins at electrical levels, from a dict {pin: level}: each\n"
             "pin is held at its level for width seconds, then put back to the level it\n"
             "had. Data and control pins may be mixed. Returns as pulse() does.");
PyObject* PortPulsePins(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"levels", "width", "wait", nullptr};
  PyObject* levels_argument = nullptr;
  PyObject* width_argument = nullptr;
  int wait = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|p:pulse_pins", const_cast<char**>(keywords),
                                   &levels_argument, &width_argument, &wait)) {
    return nullptr;
  }
  if (!IsOpen(self)) return RaiseClosed();
  std::int64_t width_ns = 0;
  std::vector<unsigned> pins;
  std::vector<int> levels;
  if (!ToPinLevels(levels_argument, pins, levels) ||
      !ToNanoseconds(width_argument, false, width_ns)) {
    return nullptr;
  }
  portio_port* port = self->port;
  return RunPulse(self, wait != 0, [&](unsigned flags, portio_pulse_times* times) {
    return portio_port_pulse_pins(port, pins.data(), levels.data(), pins.size(), width_ns, flags,
                                  times);
  });
}

PyDoc_STRVAR(wait_pulse_doc,
             "wait_pulse($self, /)\n--\n\n"
             "Waits for the end of the running pulse, if any, and returns its PulseTimes\n"
             "(those of the last pulse when none runs). Raises the pulse's error if it\n"
             "failed.");
PyObject* PortWaitPulse(PyObject* object, PyObject*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  portio_port* port = self->port;
  return RunPulse(self, true, [=](unsigned, portio_pulse_times* times) {
    return portio_port_wait_pulse(port, times);
  });
}

PyDoc_STRVAR(set_pulse_gap_doc,
             "set_pulse_gap($self, seconds, /)\n--\n\n"
             "The least time between the end of one pulse and the start of the next on\n"
             "this port, so that two equal codes in a row are never recorded as one;\n"
             "0 (the default) for none.");
PyObject* PortSetPulseGap(PyObject* object, PyObject* seconds) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  std::int64_t gap_ns = 0;
  if (!ToNanoseconds(seconds, false, gap_ns)) return nullptr;
  if (portio_port_set_pulse_gap(self->port, gap_ns) != 0) return RaiseLibraryError();
  Py_RETURN_NONE;
}

// ---- Waiting for inputs -------------------------------------------------------

PyObject* ChangeObject(const std::vector<unsigned>& pins, const std::vector<int>& before,
                       const std::vector<int>& after, std::int64_t time_ns) noexcept {
  Owned changed(PyList_New(0));
  Owned levels(PyDict_New());
  if (!changed || !levels) return nullptr;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    const Owned pin(PyLong_FromUnsignedLong(pins[i]));
    const Owned level(PyLong_FromLong(after[i]));
    if (!pin || !level || PyDict_SetItem(levels.get(), pin.get(), level.get()) < 0) return nullptr;
    if (before[i] != after[i] && PyList_Append(changed.get(), pin.get()) < 0) return nullptr;
  }
  Owned changed_tuple(PyList_AsTuple(changed.get()));
  Owned time(PyLong_FromLongLong(time_ns));
  Owned result(PyStructSequence_New(change_type));
  if (!changed_tuple || !time || !result) return nullptr;
  PyStructSequence_SetItem(result.get(), 0, changed_tuple.release());
  PyStructSequence_SetItem(result.get(), 1, levels.release());
  PyStructSequence_SetItem(result.get(), 2, time.release());
  return result.release();
}

std::int64_t MonotonicNs() noexcept {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

PyDoc_STRVAR(wait_for_change_doc,
             "wait_for_change($self, /, pins, timeout=None, *, interval=0.001)\n--\n\n"
             "Reads the pins every interval seconds until one of them changes, or until\n"
             "timeout seconds have passed (None waits for ever). pins is a pin, a list of\n"
             "pins, or a dict {pin: level} of the levels the caller knows (the others are\n"
             "read first). Returns a Change (the pins that changed, the levels read last,\n"
             "its time_ns), or None at the timeout. Ctrl-C and close() end the wait.");
PyObject* PortWaitForChange(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"pins", "timeout", "interval", nullptr};
  PyObject* pins_argument = nullptr;
  PyObject* timeout_argument = Py_None;
  PyObject* interval_argument = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O$O:wait_for_change",
                                   const_cast<char**>(keywords), &pins_argument, &timeout_argument,
                                   &interval_argument)) {
    return nullptr;
  }
  if (!IsOpen(self)) return RaiseClosed();
  try {
    std::vector<unsigned> pins;
    std::vector<int> levels;
    std::int64_t timeout_ns = 0;
    std::int64_t interval_ns = 1'000'000;
    if (!ToWatchedPins(pins_argument, pins, levels) ||
        !ToNanoseconds(timeout_argument, true, timeout_ns) ||
        (interval_argument != nullptr && !ToNanoseconds(interval_argument, false, interval_ns))) {
      return nullptr;
    }
    // The levels the result compares with: the caller's, or read now.
    for (std::size_t i = 0; i < pins.size(); ++i) {
      if (levels[i] >= 0) continue;
      levels[i] = portio_port_get_pin(self->port, pins[i]);
      if (levels[i] < 0) return RaiseLibraryError();
    }
    const std::vector<int> before = levels;
    const std::int64_t deadline = timeout_ns < 0 ? -1 : MonotonicNs() + timeout_ns;
    while (true) {
      std::int64_t slice_ns = kWaitSliceNs;
      if (deadline >= 0)
        slice_ns = std::min(slice_ns, std::max<std::int64_t>(deadline - MonotonicNs(), 0));
      std::int64_t time_ns = 0;
      int changed = 0;
      {
        UnlockedCall unlocked(self);
        portio_port* port = self->port;
        Py_BEGIN_ALLOW_THREADS changed = portio_port_wait_change(
            port, pins.data(), levels.data(), pins.size(), slice_ns, interval_ns, &time_ns);
        Py_END_ALLOW_THREADS
      }
      if (changed < 0) return RaiseLibraryError();
      if (changed > 0) return ChangeObject(pins, before, levels, time_ns);
      if (PyErr_CheckSignals() < 0) return nullptr;
      if (self->closing) return RaiseClosed();
      if (deadline >= 0 && MonotonicNs() >= deadline) Py_RETURN_NONE;
    }
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// ---- The type -----------------------------------------------------------------

PyMethodDef port_methods[] = {
    {"close", PortClose, METH_NOARGS, close_doc},
    {"__enter__", PortEnter, METH_NOARGS, "Returns the open port itself."},
    {"__exit__", PortExit, METH_VARARGS, "Closes the port, also on an exception."},
    {"pin", PortPin, METH_O, pin_doc},
    {"set_pin", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortSetPin)),
     METH_FASTCALL, set_pin_doc},
    {"set_pins", PortSetPins, METH_O, set_pins_doc},
    {"pulse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortPulse)),
     METH_VARARGS | METH_KEYWORDS, pulse_doc},
    {"pulse_pins", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortPulsePins)),
     METH_VARARGS | METH_KEYWORDS, pulse_pins_doc},
    {"wait_pulse", PortWaitPulse, METH_NOARGS, wait_pulse_doc},
    {"set_pulse_gap", PortSetPulseGap, METH_O, set_pulse_gap_doc},
    {"wait_for_change",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortWaitForChange)),
     METH_VARARGS | METH_KEYWORDS, wait_for_change_doc},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef port_getset[] = {
    {"data", GetData, SetData,
     "The data register (pins 2-9 are bits 0-7, none inverted): read it, or assign\n"
     "0-255 to put a byte on the lines at once (one write, nothing else).",
     nullptr},
    {"status", GetStatus, nullptr,
     "The status register, read-only: bits 3-7 are pins 15, 13, 12, 10 and 11\n"
     "(pin 11, BUSY, inverted by the hardware).",
     nullptr},
    {"control", GetControl, SetControl,
     "The control register: bits 0-3 drive pins 1, 14, 16, 17 (1, 14 and 17\n"
     "inverted by the hardware); a byte with a bit above 3 is refused.",
     nullptr},
    {"base", GetBase, nullptr, "The port's base address, 0x378 for example.", nullptr},
    {"backend", GetBackend, nullptr,
     "The way the port is reached: \"ppdev\", \"direct\" or \"sim\"; \"auto\" until the first\n"
     "access has chosen.",
     nullptr},
    {"closed", GetClosed, nullptr, "True after close().", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyDoc_STRVAR(port_doc,
             "Port(port='0x378', backend=None)\n--\n\n"
             "One parallel port, opened by the name users give it, the same names as\n"
             "lptctl -p: a base address (\"0x378\", \"888\", \"0xd100\", or the int 0x378), a\n"
             "kernel port (\"parport1\") or its device (\"/dev/parport1\"). backend is \"auto\",\n"
             "\"ppdev\", \"direct\" or \"sim\"; None takes PORTIO_BACKEND of the environment.\n"
             "Opening writes nothing to the port. Errors are PortError subclasses with the\n"
             "library's message and its fix.\n\n"
             "Use it as a context manager, or call close():\n\n"
             "    with portio.Port(\"0x378\") as port:\n"
             "        port.data = 0x01           # all eight data lines at once\n"
             "        port.set_pin(16, 1)        # one pin, by electrical level\n"
             "        busy = port.pin(11)\n"
             "        times = port.pulse(0x08, 0.010)   # 10 ms trigger, back to before\n\n"
             "Register reads and writes keep the interpreter lock (they take well under a\n"
             "microsecond); pulses and waits let other threads run. Any number of threads\n"
             "may use one Port.");

}  // namespace

bool AddPortType(PyObject* module) noexcept {
  PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(PortDealloc)},
                         {Py_tp_repr, reinterpret_cast<void*>(PortRepr)},
                         {Py_tp_doc, const_cast<char*>(port_doc)},
                         {Py_tp_methods, port_methods},
                         {Py_tp_getset, port_getset},
                         {Py_tp_new, reinterpret_cast<void*>(PortNew)},
                         {0, nullptr}};
  PyType_Spec spec = {"portio.Port", sizeof(PortObject), 0, Py_TPFLAGS_DEFAULT, slots};
  const Owned port_type(PyType_FromSpec(&spec));
  if (!port_type) return false;
  pulse_times_type = PyStructSequence_NewType(&pulse_times_desc);
  if (pulse_times_type == nullptr) return false;
  change_type = PyStructSequence_NewType(&change_desc);
  if (change_type == nullptr) return false;
  return PyModule_AddObjectRef(module, "Port", port_type.get()) == 0 &&
         PyModule_AddObjectRef(module, "PulseTimes",
                               reinterpret_cast<PyObject*>(pulse_times_type)) == 0 &&
         PyModule_AddObjectRef(module, "Change", reinterpret_cast<PyObject*>(change_type)) == 0;
}

}  // namespace portio_python
