// portio.Port: opening and closing, registers and pins; its pulses and
// waits are in port_timing.cpp.
#include "port_object.hpp"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "interpreter_lock.hpp"
#include "owned.hpp"
#include "port_events.hpp"
#include "port_handle.hpp"
#include "port_timing.hpp"
#include "port_waits.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

// ---- Opening and closing ---------------------------------------------------

// safe_state=: a data byte, or (data, control) with None for a register
// left as it is.
bool ToSafeState(PyObject* argument, int& data, int& control) noexcept {
  // -1 stands for a register left as it is. A single byte sets data alone, so 5 gives data 5 and
  // control -1.
  control = -1;
  // Just a tuple counts as the pair. A list goes on to ToOptionalByte as if it were a single
  // value.
  if (PyTuple_Check(argument)) {
    if (PyTuple_GET_SIZE(argument) != 2) {
      RaiseInvalid(Tr("safe_state is a data byte or (data, control)"));
      return false;
    }
    return ToOptionalByte(PyTuple_GET_ITEM(argument, 0), data) &&
           ToOptionalByte(PyTuple_GET_ITEM(argument, 1), control);
  }
  return ToOptionalByte(argument, data);
}

// Converts the arguments first, then allocates the object, then opens the port. A bad argument is
// thus refused before a device is touched, and each later step has little to undo when it fails.
PyObject* PortNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
  static const char* keywords[] = {"port", "backend", "safe_state", nullptr};
  PyObject* port_argument = Py_None;
  PyObject* backend_argument = Py_None;
  PyObject* safe_argument = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO$O:Port", const_cast<char**>(keywords),
                                   &port_argument, &backend_argument, &safe_argument)) {
    return nullptr;
  }
  int safe_data = -1;
  int safe_control = -1;
  if (!ToSafeState(safe_argument, safe_data, safe_control)) return nullptr;
  std::vector<char> name;
  // For None the name stays empty, and the library is given nullptr instead of a text.
  if (port_argument != Py_None && !ToPortName(port_argument, name)) return nullptr;
  int backend = PORTIO_BACKEND_DEFAULT;
  if (!ToBackend(backend_argument, backend)) return nullptr;

  // Allocated before the port is opened, so that a lack of memory leaves no open port behind.
  // tp_alloc zeroes the object, so its port is null until the end, and PortDealloc has nothing to
  // close if a step between fails.
  Owned self(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  const char* name_text = name.empty() ? nullptr : name.data();
  // Runs without the interpreter lock, so the lambda may use only C++ values: name_text points
  // into the vector, not into a Python string.
  portio_port* port =
      Unlocked([&] { return portio_port_open(name_text, static_cast<portio_backend>(backend)); });
  if (port == nullptr) return RaiseLibraryError();
  // One byte of 0 or more is enough to ask for a safe state. With both at -1 the call is skipped,
  // and so is the guardian it would need.
  if ((safe_data >= 0 || safe_control >= 0) &&
      Unlocked([&] { return portio_port_set_safe_state(port, safe_data, safe_control); }) != 0) {
    // The error is raised before the port is closed, because the close is another library call and
    // might replace the error that the library keeps.
    PyObject* error = RaiseLibraryError();
    Unlocked([port] { portio_port_close(port); });
    return error;
  }
  // The object gets the port when nothing can fail any more; from here on CloseNow or PortDealloc
  // closes it.
  reinterpret_cast<PortObject*>(self.get())->port = port;
  return self.release();
}

// The interpreter takes the text before the line of two dashes as the signature for inspect and
// help(), and shows the rest as the documentation. The same form is used for the other methods.
PyDoc_STRVAR(set_safe_state_doc,
             "set_safe_state($self, /, data=None, control=None)\n--\n\n"
             "The values the lines go to when this process ends, however it ends (a\n"
             "crash, SIGKILL, the OOM killer, exit without close()): a small guardian\n"
             "process writes them then. None leaves a register as it is; both None take\n"
             "the safe state away. close() sends the guardian away without a write.");
PyObject* PortSetSafeState(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"data", "control", nullptr};
  PyObject* data_argument = Py_None;
  PyObject* control_argument = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|OO:set_safe_state", const_cast<char**>(keywords),
                                   &data_argument, &control_argument)) {
    return nullptr;
  }
  // Tested before the arguments are converted, so that a closed port raises its own error even
  // when a byte is wrong as well.
  if (!IsOpen(self)) return RaiseClosed();
  int data = -1;
  int control = -1;
  if (!ToOptionalByte(data_argument, data) || !ToOptionalByte(control_argument, control))
    return nullptr;
  if (!IsOpen(self)) return RaiseClosed();  // closed by a byte's __index__
  // The interpreter lock kept: the guardian's forks take about a millisecond.
  if (portio_port_set_safe_state(self->port, data, control) != 0) return RaiseLibraryError();
  Py_RETURN_NONE;
}

// Lets a running pulse end on time, then closes the port. false with the
// Python error set when a signal's handler raised meanwhile: the pulse was
// ended at once (its rest value written) and the port is closed all the same.
bool CloseNow(PortObject* self) noexcept {
  // An already closed port counts as success, which makes a repeated close() do nothing.
  if (!IsOpen(self)) return true;
  // The wait gives up the interpreter lock, so another thread may close the port meanwhile. That
  // is why IsOpen is asked again after each step here that can wait.
  bool waited = AwaitPulseEnd(self);
  // The threads that waited for that pulse take its times first (microseconds).
  while (waited && IsOpen(self) && self->collecting > 0) {
    // Looks again every 20 microseconds. A signal's handler that raises makes waited false, which
    // ends the loop but not the closing.
    waited = SleepUntil(MonotonicNs() + 20'000);
  }
  if (!IsOpen(self)) return waited;  // another thread's close came first
  // The watches read the port: they end first, each one's waits with them.
  CloseWatchesOf(self);
  // CloseWatchesOf gives up the lock while the waits end, so a close in another thread may have
  // got here first.
  if (!IsOpen(self)) return waited;
  // Taken with the lock held, so a second close() at the same time finds
  // nothing left to close; the library's close waits for nothing now.
  portio_port* port = self->port;
  // Cleared before the library's close, so that the object does not point at a port that is gone.
  self->port = nullptr;
  portio_port_close(port);
  // false tells PortClose and PortExit to return nullptr, with the handler's exception already
  // set.
  return waited;
}

// There are no watches to close here: an open watch holds a reference to its port, so the port's
// last reference goes after they have closed.
void PortDealloc(PyObject* object) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  // No other reference is left, so no other thread can use the port: the
  // library lets a running pulse end without the interpreter lock held.
  if (portio_port* port = self->port) {
    self->port = nullptr;
    Unlocked([port] { portio_port_close(port); });
  }
  // A heap type: each object holds a reference to it.
  PyTypeObject* type = Py_TYPE(object);
  // The type was read before this line, as the pointer to it lies in the memory that is freed
  // here.
  type->tp_free(object);
  Py_DECREF(type);
}

PyDoc_STRVAR(close_doc,
             "close($self, /)\n--\n\n"
             "Releases the port: lets a running pulse end on time (its rest value\n"
             "written), gives the claim back and closes the device. Writes nothing else,\n"
             "so the lines keep their levels. Calling it again does nothing; any other use "
             "afterwards raises\n"
             "PortClosedError. Ctrl-C while it waits for a pulse ends the pulse at once (its\n"
             "rest value written), closes the port and raises KeyboardInterrupt.");
PyObject* PortClose(PyObject* self, PyObject*) noexcept {
  // On failure the port is closed as well; nullptr just passes on the exception that a signal's
  // handler raised during the wait.
  if (!CloseNow(reinterpret_cast<PortObject*>(self))) return nullptr;
  Py_RETURN_NONE;
}

PyObject* PortEnter(PyObject* self, PyObject*) noexcept {
  // A closed port cannot be opened again, so a with block on one is refused at its start rather
  // than at the first use inside.
  if (!IsOpen(reinterpret_cast<PortObject*>(self))) return RaiseClosed();
  return Py_NewRef(self);
}

PyObject* PortExit(PyObject* self, PyObject*) noexcept {
  // An exception raised while closing takes the place of one from the with block; otherwise the
  // False below lets the block's own exception go on.
  if (!CloseNow(reinterpret_cast<PortObject*>(self))) return nullptr;
  Py_RETURN_FALSE;
}

// Works on a closed port too, where the other readers raise, so that a closed Port can still be
// printed. An open one reads like <portio.Port 0x378 backend=ppdev>.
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
  // The library returns the register's value as a number from 0 up, which leaves the negative
  // numbers for errors.
  if (value < 0) return RaiseLibraryError();
  // The register has been read, but something failed after the access. The value goes along with
  // the error, because a second read might not give the same one.
  if (FailedAfterAccess()) return RaiseLibraryErrorAfterRead(value);
  return PyLong_FromLong(value);
}

// The setters of data and control and the method set_data all end here. It follows the rule for
// setters: 0 when written, -1 with a Python error set.
int WriteRegister(PortObject* self, portio_register reg, PyObject* value) noexcept {
  // The interpreter calls a setter with a null value for del port.data.
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "a register cannot be deleted");
    return -1;
  }
  if (!IsOpen(self)) {
    RaiseClosed();
    return -1;
  }
  std::uint8_t byte = 0;
  // A value that cannot be converted ends the call before a register is touched.
  if (!ToByte(value, byte)) return -1;
  // The value's __index__ may have closed the port; AwaitFreePort looks too.
  if (!IsOpen(self)) {
    RaiseClosed();
    return -1;
  }
  // The write that does not wait first: a port without a running pulse takes
  // it with no other call.
  while (portio_port_write_flags(self->port, reg, byte, PORTIO_WRITE_NOWAIT) != 0) {
    // A running pulse is the one error that is worth waiting for; with it the library has written
    // nothing, and the loop tries the same byte again. Other errors are raised at once.
    if (portio_error_kind() != PORTIO_ERROR_PULSE_RUNNING) {
      RaiseLibraryError();
      return -1;
    }
    // The wait ends with an error when a signal's handler raises or the port is closed meanwhile.
    // The byte is then not written.
    if (!AwaitFreePort(self, false)) return -1;
  }
  return 0;
}

PyObject* GetData(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_DATA);
}
int SetData(PyObject* self, PyObject* value, void*) noexcept {
  return WriteRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_DATA, value);
}

PyDoc_STRVAR(set_data_doc,
             "set_data($self, value, /)\n--\n\n"
             "The same as port.data = value, as a method: port.set_data is a callable to\n"
             "hand on (an event handler, the old module's setData), as quick as the\n"
             "assignment.");
// Turns the setter's 0 or -1 into what a method returns, None or nullptr. value is never null
// here, as METH_O passes exactly one argument.
PyObject* PortSetData(PyObject* self, PyObject* value) noexcept {
  if (WriteRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_DATA, value) != 0) {
    return nullptr;
  }
  Py_RETURN_NONE;
}
PyObject* GetStatus(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_STATUS);
}
PyObject* GetControl(PyObject* self, void*) noexcept {
  return ReadRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_CONTROL);
}
// WriteRegister tests for a byte, not for the register's width, so a value such as 0x10 reaches
// the library and is refused there.
int SetControl(PyObject* self, PyObject* value, void*) noexcept {
  return WriteRegister(reinterpret_cast<PortObject*>(self), PORTIO_REGISTER_CONTROL, value);
}

PyObject* GetBase(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  // A plain int: for the port at 0x378 Python shows 888.
  return PyLong_FromLong(portio_port_base(self->port));
}

PyObject* GetBackend(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  return PyUnicode_FromString(portio_backend_name(portio_port_backend(self->port)));
}

// The data lines' direction by its words, "out" and "in".
PyObject* GetDataDirection(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  const int direction = portio_port_data_direction(self->port);
  // Tested before the comparison below, where a failure would otherwise read as "out".
  if (direction < 0) return RaiseLibraryError();
  return PyUnicode_FromString(direction == PORTIO_DATA_IN ? "in" : "out");
}
// Takes exactly the words that the getter returns, so a direction that was read can be assigned
// back later.
int SetDataDirection(PyObject* object, PyObject* value, void*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "data_direction cannot be deleted");
    return -1;
  }
  if (!IsOpen(self)) {
    RaiseClosed();
    return -1;
  }
  const char* text = PyUnicode_Check(value) ? PyUnicode_AsUTF8(value) : nullptr;
  // A string that cannot be encoded keeps its own error. A value that is no string gives a null
  // text without an error and gets the message below.
  if (text == nullptr && PyErr_Occurred()) return -1;
  const bool in = text != nullptr && std::strcmp(text, "in") == 0;
  // The null test stands first, since strcmp must not be given a null pointer. in stays false for
  // "out", which then selects PORTIO_DATA_OUT.
  if (text == nullptr || (!in && std::strcmp(text, "out") != 0)) {
    RaiseInvalid(Tr("data_direction is \"out\" (outputs) or \"in\" (inputs)"));
    return -1;
  }
  // With the interpreter lock held no pulse of this Port starts: once the
  // port is free, the call does not wait.
  if (!AwaitFreePort(self, false)) return -1;
  if (portio_port_set_data_direction(self->port, in ? PORTIO_DATA_IN : PORTIO_DATA_OUT) != 0) {
    RaiseLibraryError();
    return -1;
  }
  return 0;
}

// Does not raise on a closed port, as it exists to be asked then. While close() still waits for a
// pulse in another thread it is False, because the pointer is cleared after the wait.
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
  // Tested here so that a closed port raises its own error before the pin number is looked at, and
  // once more below, after the conversion.
  if (!IsOpen(self)) return RaiseClosed();
  unsigned pin = 0;
  if (!ToPin(pin_argument, pin)) return nullptr;
  if (!IsOpen(self)) return RaiseClosed();  // closed by the pin's __index__
  const int level = portio_port_get_pin(self->port, pin);
  // 0 and 1 are levels, so a negative number is free to mean that the read failed.
  if (level < 0) return RaiseLibraryError();
  // As in ReadRegister, the level was read before the failure and goes along with the error.
  if (FailedAfterAccess()) return RaiseLibraryErrorAfterRead(level);
  return PyLong_FromLong(level);
}

// The common end of set_pin and set_pins. pins and levels belong together by index and must have
// the same length, as the library is given the length of pins alone.
PyObject* SetPins(PortObject* self, const std::vector<unsigned>& pins,
                  const std::vector<int>& levels) noexcept {
  // With the interpreter lock held no pulse of this Port starts: once the
  // port is free, the call does not wait.
  if (!AwaitFreePort(self, false)) return nullptr;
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
// METH_FASTCALL passes the arguments as a plain array with no tuple built for the call, so their
// number is checked here by hand.
PyObject* PortSetPin(PyObject* object, PyObject* const* args, Py_ssize_t count) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (count != 2) {
    PyErr_Format(PyExc_TypeError, "set_pin() takes 2 arguments (%zd given)", count);
    return nullptr;
  }
  if (!IsOpen(self)) return RaiseClosed();
  unsigned pin = 0;
  int level = 0;
  // The conversions may run Python code that closes the port. It is not tested again here, as
  // AwaitFreePort in SetPins does that before the write.
  if (!ToPin(args[0], pin) || !ToLevel(args[1], level)) return nullptr;
  // One pair goes the same way as many: set_pin(16, 1) becomes the lists {16} and {1}.
  return SetPins(self, {pin}, {level});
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
  // Splits the dict into two lists that go by index: {2: 1, 16: 0} gives pin 2 the level 1 and pin
  // 16 the level 0. A failure in one entry ends the call before a pin is set.
  if (!ToPinLevels(mapping, pins, levels)) return nullptr;
  return SetPins(self, pins, levels);
}

// ---- The type -----------------------------------------------------------------

PyMethodDef port_methods[] = {
    {"close", PortClose, METH_NOARGS, close_doc},
    {"set_safe_state",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortSetSafeState)),
     METH_VARARGS | METH_KEYWORDS, set_safe_state_doc},
    {"__enter__", PortEnter, METH_NOARGS,
     "__enter__($self, /)\n--\n\nReturns the open port itself."},
    {"__exit__", PortExit, METH_VARARGS,
     "__exit__($self, exc_type, exc, traceback, /)\n--\n\nCloses the port, also on an exception."},
    {"set_data", PortSetData, METH_O, set_data_doc},
    {"pin", PortPin, METH_O, pin_doc},
    {"set_pin", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortSetPin)),
     METH_FASTCALL, set_pin_doc},
    {"set_pins", PortSetPins, METH_O, set_pins_doc},
    {nullptr, nullptr, 0, nullptr}};

// An entry with a null setter is read-only. The type keeps pointing into this table, so it has to
// last as long as the process.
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
    {"data_direction", GetDataDirection, SetDataDirection,
     "The direction of the data lines: \"out\" (the port drives them, as it opens) or\n"
     "\"in\" (reverse: the port floats them, port.data reads what drives them from\n"
     "outside, and a write of port.data goes to the latch, which reaches the lines\n"
     "once they are outputs again). A port that cannot float them raises\n"
     "PortInvalidError and stays as it was.",
     nullptr},
    {"base", GetBase, nullptr, "The port's base address, 0x378 for example.", nullptr},
    {"backend", GetBackend, nullptr,
     "The way the port is reached, chosen when it was opened: \"ppdev\", \"direct\" or\n"
     "\"sim\".",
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
             "microsecond), but for a write that waits for a pulse started with\n"
             "wait=False; pulses and waits let other threads run. Any number of threads\n"
             "may use one Port.");

}  // namespace

// Runs for each module object that an import makes, and makes a new type each time; what the types
// share is the method table. false means that a Python error is set, whichever step failed.
bool AddPortType(PyObject* module) noexcept {
  // The methods of this file and those of port_timing.cpp in one table,
  // which the type keeps using for as long as the process runs.
  static std::vector<PyMethodDef> methods;
  try {
    // Filled once: the types of earlier imports point into it.
    if (methods.empty()) {
      // The end minus one leaves out the entry of nullptrs: the interpreter stops reading at the
      // first such entry and would not see the methods added behind it.
      methods.assign(std::begin(port_methods), std::end(port_methods) - 1);
      // The length of this table is not known here, so its own entry of nullptrs ends the loop.
      for (const PyMethodDef* method = timing_methods; method->ml_name != nullptr; ++method) {
        methods.push_back(*method);
      }
      for (const PyMethodDef* method = event_methods; method->ml_name != nullptr; ++method) {
        methods.push_back(*method);
      }
      // Added last, as the end mark of the joined table. The vector may move its contents while it
      // grows, so its address is not taken until this is done.
      methods.push_back(PyMethodDef{nullptr, nullptr, 0, nullptr});
    }
  } catch (const std::bad_alloc&) {
    // A half-filled table must not stay: the next import would find it not empty and take it for
    // complete. No type points into it yet, since types are made after the filling.
    methods.clear();
    PyErr_NoMemory();
    return false;
  }
  // Read by PyType_FromSpec during the call, so it may be local, unlike the method table whose
  // address it holds.
  PyType_Slot slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(PortDealloc)},
                         {Py_tp_repr, reinterpret_cast<void*>(PortRepr)},
                         {Py_tp_doc, const_cast<char*>(port_doc)},
                         {Py_tp_methods, methods.data()},
                         {Py_tp_getset, port_getset},
                         {Py_tp_new, reinterpret_cast<void*>(PortNew)},
                         {0, nullptr}};
  // Without Py_TPFLAGS_BASETYPE among the flags, Python code cannot derive a class from Port.
  PyType_Spec type_description = {"portio.Port", sizeof(PortObject), 0, Py_TPFLAGS_DEFAULT, slots};
  // Holds the new type for this scope. PyModule_AddObjectRef takes a reference of its own, so the
  // type lives on in the module, and it is released here if a later step fails.
  const Owned port_type(PyType_FromSpec(&type_description));
  // The steps run from left to right and stop at the first failure: Port enters the module after
  // the watch for the interpreter's end is in place.
  return port_type && WatchInterpreterEnd() &&
         PyModule_AddObjectRef(module, "Port", port_type.get()) == 0;
}

}  // namespace portio_python
