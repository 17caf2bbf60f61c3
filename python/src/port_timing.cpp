// portio.Port's timed pulses and its wait for a change of the inputs: the
// calls that give up the interpreter lock while the library waits.
#include "port_timing.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "interpreter_lock.hpp"
#include "owned.hpp"
#include "port_handle.hpp"
#include "port_waits.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

// Made once per process, at their first use (LookUpTimingType).
PyTypeObject* pulse_times_type = nullptr;
// Like pulse_times_type, null until TypeOf() first fills it in. The reference stored then is kept
// and not given back, so later callers can use the pointer without taking one of their own.
PyTypeObject* change_type = nullptr;

// The order here is the index order PulseTimesObject() uses: 0 is start_ns, 1 is end_ns, 2 is
// realtime. Moving an entry means changing the indexes there too. The entry with a null name ends
// the list.
PyStructSequence_Field pulse_times_fields[] = {
    {"start_ns",
     "CLOCK_MONOTONIC time (as time.monotonic_ns()) right after the pulse's value "
     "reached the port"},
    {"end_ns", "the same right after the rest value reached the port"},
    {"realtime", "True if the pulse ran with real-time scheduling"},
    {nullptr, nullptr}};
// The 3 is how many fields show up as tuple items, so a PulseTimes unpacks into all of its named
// fields. A field added without raising it would be reachable by name but not by index.
PyStructSequence_Desc pulse_times_desc = {
    "portio.PulseTimes",
    "The times of one pulse, in nanoseconds of CLOCK_MONOTONIC (the clock of\n"
    "time.monotonic_ns()): end_ns - start_ns is the width the lines really had.",
    pulse_times_fields, 3};

// ChangeObject() fills these by position, so the order must match its indexes 0 to 2.
PyStructSequence_Field change_fields[] = {
    {"changed", "the pins whose level differs from the one known before, in the order asked"},
    {"levels", "dict {pin: electrical level} of the last reading"},
    {"time_ns", "CLOCK_MONOTONIC time (as time.monotonic_ns()) of that reading"},
    {nullptr, nullptr}};
PyStructSequence_Desc change_desc = {
    "portio.Change", "What Port.wait_for_change() saw change, and when.", change_fields, 3};

// The type behind type, made at its first use. nullptr with a Python error
// set when that fails.
PyTypeObject* TypeOf(PyTypeObject*& type, PyStructSequence_Desc& description) noexcept {
  // After the first success this is the whole path. The caller gets a borrowed pointer, which it
  // must not release.
  if (type != nullptr) return type;
  PyTypeObject* const made = PyStructSequence_NewType(&description);
  // Making it may have run Python code that let another thread make it.
  if (type == nullptr) {
    // Takes over the reference from PyStructSequence_NewType(). When that call failed, null is
    // stored again, its exception stays set, and the next use tries once more.
    type = made;
  } else if (made != nullptr) {
    // The other thread's type stays and this one is dropped, so that all results share one type
    // and isinstance() holds between them.
    Py_DECREF(made);
  } else {
    // Our attempt failed but a usable type is there by now. The exception must go, since returning
    // a value with an exception set is an error in Python's C API.
    PyErr_Clear();
  }
  // Null here means that no thread has made the type and that the exception of the failed attempt
  // is still set.
  return type;
}

// Turns the library's times into a new PulseTimes, which the caller owns. Null means that a Python
// exception is set.
PyObject* PulseTimesObject(const portio_pulse_times& times) noexcept {
  PyTypeObject* const type = TypeOf(pulse_times_type, pulse_times_desc);
  if (type == nullptr) return nullptr;
  Owned result(PyStructSequence_New(type));
  if (!result) return nullptr;
  PyObject* start = PyLong_FromLongLong(times.start_ns);
  PyObject* end = PyLong_FromLongLong(times.end_ns);
  // The item call takes over the reference, so both numbers are handed over before either is
  // tested. If one is null, dropping result at the return below frees the other, and nothing has
  // to be released by hand.
  PyStructSequence_SetItem(result.get(), 0, start);
  PyStructSequence_SetItem(result.get(), 1, end);
  PyStructSequence_SetItem(result.get(), 2, PyBool_FromLong(times.realtime));
  if (start == nullptr || end == nullptr) return nullptr;
  return result.release();
}

// ---- Pulses -------------------------------------------------------------------

bool ToPulseRegister(const char* name, portio_register& reg) noexcept {
  // The view makes == compare characters instead of pointers. The name must not be null; the "s"
  // format of the argument parsers sees to that, as it refuses None. The match is exact, so "Data"
  // is refused.
  const std::string_view text = name;
  if (text == "data") {
    reg = PORTIO_REGISTER_DATA;
  } else if (text == "control") {
    reg = PORTIO_REGISTER_CONTROL;
  } else {
    // reg keeps its former value on this path, so callers must go by the return value.
    RaiseInvalid(Tr("a pulse's register is \"data\" or \"control\""));
    return false;
  }
  return true;
}

// Waits for the end of the pulse running now and takes its times; false with
// the exception set when a signal ended the wait or the pulse failed. While
// it waits no other thread's pulse starts, so the times are of this pulse.
bool AwaitPulseTimes(PortObject* self, portio_pulse_times& times) noexcept {
  // Raised before the wait and lowered after the times are taken, so it covers the moment between
  // the two, in which another pulse could otherwise replace the times. It is a count and not a
  // flag because several threads may be collecting at once.
  ++self->collecting;
  const bool ended = AwaitPulseEnd(self);
  // When the wait was cut short the library is not asked at all, and -1 merely marks that there
  // are no times.
  const int result = ended ? portio_port_wait_pulse(self->port, &times) : -1;
  --self->collecting;
  // Only the library's own failure is raised here. After an interrupted wait the signal's
  // exception is already set and must not be replaced.
  if (ended && result != 0) RaiseLibraryError();
  return ended && result == 0;
}

// The PulseTimes of the pulse running now, once it has ended.
PyObject* CollectTimes(PortObject* self) noexcept {
  // Shared by pulse(), pulse_pins() and wait_pulse(), so a pulse started with wait=False and
  // collected later gives the same kind of result as one that was waited for.
  portio_pulse_times times{};
  if (!AwaitPulseTimes(self, times)) return nullptr;
  return PulseTimesObject(times);
}

// Starts a pulse once the port is free (the start takes microseconds, with
// the interpreter lock held), and with wait waits for its end without the
// lock: a signal's exception ends the pulse at once, its rest value written.
template <typename PulseCall>
PyObject* RunPulse(PortObject* self, bool wait, PulseCall call) noexcept {
  // A free port may be taken again before the start succeeds. The library then answers that a
  // pulse is running, and the loop goes back to waiting; any other error ends the call.
  for (;;) {
    if (!AwaitFreePort(self, true)) return nullptr;
    // The flags keep the library from waiting inside this call, which matters because the
    // interpreter lock is held here and a wait would stall the other Python threads.
    if (call(PORTIO_PULSE_NOWAIT | PORTIO_WRITE_NOWAIT) == 0) break;
    if (portio_error_kind() != PORTIO_ERROR_PULSE_RUNNING) return RaiseLibraryError();
  }
  // The pulse is under way at this point, so None reports a successful start and says nothing yet
  // about how the pulse ends.
  if (!wait) Py_RETURN_NONE;
  return CollectTimes(self);
}

// ---- Waiting for inputs -------------------------------------------------------

PyObject* ChangeObject(const std::vector<unsigned>& pins, const std::vector<int>& before,
                       const std::vector<int>& after, std::int64_t time_ns) noexcept {
  // pins, before and after run in parallel, one entry for each pin. With pins 10 and 11, before 1,
  // 0 and after 1, 1, changed becomes (11,) and levels becomes {10: 1, 11: 1}.
  Owned changed(PyList_New(0));
  Owned levels(PyDict_New());
  if (!changed || !levels) return nullptr;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    // The dict and the list take references of their own, so these two are released at the end of
    // each pass, also when it returns early.
    const Owned pin(PyLong_FromUnsignedLong(pins[i]));
    const Owned level(PyLong_FromLong(after[i]));
    if (!pin || !level || PyDict_SetItem(levels.get(), pin.get(), level.get()) < 0) return nullptr;
    // Compared with the levels known before the wait, so pins that stayed the same appear in
    // levels but not in changed.
    if (before[i] != after[i] && PyList_Append(changed.get(), pin.get()) < 0) return nullptr;
  }
  Owned changed_tuple(PyList_AsTuple(changed.get()));
  Owned time(PyLong_FromLongLong(time_ns));
  PyTypeObject* const type = TypeOf(change_type, change_desc);
  if (type == nullptr) return nullptr;
  Owned result(PyStructSequence_New(type));
  if (!changed_tuple || !time || !result) return nullptr;
  // Each release() hands its reference to the result, which takes it over. Without it the object
  // would be freed twice.
  PyStructSequence_SetItem(result.get(), 0, changed_tuple.release());
  PyStructSequence_SetItem(result.get(), 1, levels.release());
  PyStructSequence_SetItem(result.get(), 2, time.release());
  return result.release();
}

// CPython reads the first line, up to the "--" line, as the method's signature for help() and
// inspect. It has to be kept in step with the keywords and the format string below.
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
// Checks and converts the arguments, then leaves the waiting, the start and the result to
// RunPulse(). In the format, what follows | is optional and what follows $ can be given by keyword
// only, so register cannot be passed by position.
PyObject* PortPulse(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"value", "width", "rest", "wait", "register", nullptr};
  PyObject* value_argument = nullptr;
  PyObject* width_argument = nullptr;
  // A borrowed default, which makes leaving rest out the same as passing None.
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
  // An int and not a byte, so that -1, outside 0 to 255, can stand for no rest value given.
  int rest = -1;
  // The conversions stop at the first that fails, so the exception raised is that of the first bad
  // argument in this order.
  if (!ToByte(value_argument, value) || !ToNanoseconds(width_argument, false, width_ns) ||
      !ToPulseRegister(register_name, reg)) {
    return nullptr;
  }
  if (!ToOptionalByte(rest_argument, rest)) return nullptr;
  // Capturing by reference works because RunPulse() makes its calls before it returns, and a
  // repeated start passes the same values again. The null at the end asks for no times here;
  // CollectTimes() fetches them afterwards.
  return RunPulse(self, wait != 0, [&](unsigned flags) {
    return portio_port_pulse(self->port, reg, value, rest, width_ns, flags, nullptr);
  });
}

PyDoc_STRVAR(pulse_train_doc,
             "pulse_train($self, /, value, width, period, count, rest=None, *, register='data')\n"
             "--\n\n"
             "count pulses of value for width seconds on one time line: the k-th starts k\n"
             "periods after the first one's start, each edge on the library's absolute\n"
             "deadlines, so a late pulse does not move the others. Between pulses the lines\n"
             "are not the train's: rest=None is the register's value just before each\n"
             "pulse. Returns a tuple of the PulseTimes of each pulse made. Ctrl-C (or any\n"
             "exception from a signal) stops the train: the pulse that runs ends on time,\n"
             "no other starts, and the exception comes then.");
// Starts the whole train with one library call, sleeps until its planned end without holding up
// other threads, then builds the tuple from the times the library stored for each pulse.
PyObject* PortPulseTrain(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"value", "width",    "period", "count",
                                   "rest",  "register", nullptr};
  PyObject* value_argument = nullptr;
  PyObject* width_argument = nullptr;
  PyObject* period_argument = nullptr;
  Py_ssize_t count = 0;
  PyObject* rest_argument = Py_None;
  const char* register_name = "data";
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOn|O$s:pulse_train",
                                   const_cast<char**>(keywords), &value_argument, &width_argument,
                                   &period_argument, &count, &rest_argument, &register_name)) {
    return nullptr;
  }
  if (!IsOpen(self)) return RaiseClosed();
  std::uint8_t value = 0;
  std::int64_t width_ns = 0;
  std::int64_t period_ns = 0;
  portio_register reg = PORTIO_REGISTER_DATA;
  int rest = -1;
  if (!ToByte(value_argument, value) || !ToNanoseconds(width_argument, false, width_ns) ||
      !ToNanoseconds(period_argument, false, period_ns) || !ToPulseRegister(register_name, reg)) {
    return nullptr;
  }
  // Has to come before the casts to size_t, where a negative count would turn into a huge one.
  if (count < 1) {
    RaiseInvalid(Tr("a train has at least one pulse (count >= 1)"));
    return nullptr;
  }
  if (!ToOptionalByte(rest_argument, rest)) return nullptr;
  // One slot for each pulse, filled in by the library as the train runs, after the call that
  // starts it has returned. The vector must therefore not be resized or freed while the train goes
  // on.
  std::vector<portio_train_pulse> pulses;
  try {
    pulses.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  // The same retry as in RunPulse(): a pulse that got in first sends it back to waiting, other
  // errors are raised.
  for (;;) {
    if (!AwaitFreePort(self, true)) return nullptr;
    if (portio_port_pulse_train(self->port, reg, value, rest, width_ns, period_ns,
                                static_cast<std::size_t>(count),
                                PORTIO_PULSE_NOWAIT | PORTIO_WRITE_NOWAIT, pulses.data()) == 0) {
      break;
    }
    if (portio_error_kind() != PORTIO_ERROR_PULSE_RUNNING) return RaiseLibraryError();
  }
  // The train's own end, then its last pulse's: a signal's exception meanwhile
  // stops the train, its running pulse ended at once with the rest value.
  const std::int64_t end = MonotonicNs() + (count - 1) * period_ns + width_ns;
  // For 3 pulses of 2 ms with a period of 10 ms, the end lies 2 * 10 + 2 = 22 ms after the start
  // call. The last period is not waited out, since nothing follows the last pulse.
  if (!SleepUntil(end)) {
    // Stopping comes first, so that no further pulse starts once the running one has been ended.
    // Both steps come before the return, which frees the vector the library writes to.
    portio_port_stop_train(self->port);
    EndPulseAfterSignal(self);
    return nullptr;
  }
  // These times are not used for the result. The call is made to wait out a last pulse that runs
  // late and to raise its error if it failed.
  portio_pulse_times last{};
  if (!AwaitPulseTimes(self, last)) return nullptr;
  portio_port* port = self->port;
  // May be lower than count, so the tuple is sized by the pulses made and not by those asked for.
  // A negative answer gives an empty tuple.
  const long made = portio_port_train_made(port);
  Owned result(PyTuple_New(made < 0 ? 0 : made));
  if (!result) return nullptr;
  for (long i = 0; i < made; ++i) {
    // Copies the stored entry into the type PulseTimesObject() takes. The braces fill the members
    // in order, start, end, realtime.
    const portio_pulse_times times{pulses[static_cast<std::size_t>(i)].start_ns,
                                   pulses[static_cast<std::size_t>(i)].end_ns,
                                   pulses[static_cast<std::size_t>(i)].realtime};
    PyObject* item = PulseTimesObject(times);
    if (item == nullptr) return nullptr;
    // Takes over the reference and checks nothing, which is right only for a new tuple no other
    // code has seen. If a later item fails, the slots still empty are null, and freeing the tuple
    // copes with that.
    PyTuple_SET_ITEM(result.get(), i, item);
  }
  return result.release();
}

PyDoc_STRVAR(pulse_pins_doc,
             "pulse_pins($self, /, levels, width, wait=True)\n--\n\n"
             "A pulse of output pins at electrical levels, from a dict {pin: level}: each\n"
             "pin is held at its level for width seconds, then put back to the level it\n"
             "had. Data and control pins may be mixed. Returns as pulse() does.");
// Follows the same course as PortPulse(), with pins in place of a register. There is no rest
// argument, because each pin goes back to the level it had.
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
  // Fills pins and levels side by side, so that levels[i] belongs to pins[i]; the library call
  // below gets a single size for both.
  if (!ToPinLevels(levels_argument, pins, levels) ||
      !ToNanoseconds(width_argument, false, width_ns)) {
    return nullptr;
  }
  return RunPulse(self, wait != 0, [&](unsigned flags) {
    return portio_port_pulse_pins(self->port, pins.data(), levels.data(), pins.size(), width_ns,
                                  flags, nullptr);
  });
}

PyDoc_STRVAR(wait_pulse_doc,
             "wait_pulse($self, /)\n--\n\n"
             "Waits for the end of the running pulse, if any, and returns its PulseTimes\n"
             "(those of the last pulse when none runs). Raises the pulse's error if it\n"
             "failed.");
// The second parameter is unused: METH_NOARGS methods are still called with two arguments.
PyObject* PortWaitPulse(PyObject* object, PyObject*) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  if (!IsOpen(self)) return RaiseClosed();
  return CollectTimes(self);
}

PyDoc_STRVAR(set_pulse_gap_doc,
             "set_pulse_gap($self, seconds, /)\n--\n\n"
             "The least time between the end of one pulse and the start of the next on\n"
             "this port, so that two equal codes in a row are never recorded as one;\n"
             "writes after a pulse keep it too. 0 (the default) for none.");
// Registered as METH_O, so seconds is the argument itself and not a tuple to parse.
PyObject* PortSetPulseGap(PyObject* object, PyObject* seconds) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  // Tested before the conversion too, so that a closed port is reported as closed even when the
  // argument is bad.
  if (!IsOpen(self)) return RaiseClosed();
  std::int64_t gap_ns = 0;
  if (!ToNanoseconds(seconds, false, gap_ns)) return nullptr;
  if (!IsOpen(self)) return RaiseClosed();  // closed by the gap's __float__
  if (portio_port_set_pulse_gap(self->port, gap_ns) != 0) return RaiseLibraryError();
  Py_RETURN_NONE;
}

PyDoc_STRVAR(wait_for_change_doc,
             "wait_for_change($self, /, pins, timeout=None, *, interval=0.001)\n--\n\n"
             "Reads the pins every interval seconds until one of them changes, or until\n"
             "timeout seconds have passed (None waits for ever). pins is a pin, a list of\n"
             "pins, or a dict {pin: level} of the levels the caller knows (the others are\n"
             "read first). Returns a Change (the pins that changed, the levels read last,\n"
             "its time_ns), or None at the timeout. Ctrl-C and close() end the wait.");
// Polls instead of handing the whole wait to the library, so that signals and close() are noticed
// between readings. Returns a Change, None at the timeout, or null with an exception set.
PyObject* PortWaitForChange(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"pins", "timeout", "interval", nullptr};
  PyObject* pins_argument = nullptr;
  PyObject* timeout_argument = Py_None;
  // Null means not given, which leaves the default interval in place. An explicit None is passed
  // on to the conversion, unlike for timeout, where None is the default itself.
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
    // 1 ms in nanoseconds, the 0.001 shown in the docstring's signature. The two have to change
    // together.
    std::int64_t interval_ns = 1'000'000;
    // The second argument of ToNanoseconds() admits None, which is allowed for the timeout alone
    // and comes back as a negative number. Pins whose level the caller did not give come back with
    // a negative level.
    if (!ToWatchedPins(pins_argument, pins, levels) ||
        !ToNanoseconds(timeout_argument, true, timeout_ns) ||
        (interval_argument != nullptr && !ToNanoseconds(interval_argument, false, interval_ns))) {
      return nullptr;
    }
    // The pins' own conversions may have closed the port.
    if (!IsOpen(self)) return RaiseClosed();
    // The levels the result compares with: the caller's, or read now.
    for (std::size_t i = 0; i < pins.size(); ++i) {
      // A level from the caller is kept unread, 0 included. If it is already out of date, for
      // example 1 given for a pin now at 0, the first reading below reports the change at once.
      if (levels[i] >= 0) continue;
      levels[i] = portio_port_get_pin(self->port, pins[i]);
      if (levels[i] < 0 || FailedAfterAccess()) return RaiseLibraryError();
    }
    // A copy is needed because each reading overwrites levels, and ChangeObject() compares the
    // two.
    const std::vector<int> before = levels;
    const std::int64_t start = MonotonicNs();
    // The largest value stands for no deadline. The limit is tested by subtraction, because start
    // + timeout_ns could itself overflow. A timeout of 0.5 s gives start + 500,000,000.
    const std::int64_t deadline =
        timeout_ns < 0 || timeout_ns > INT64_MAX - start ? INT64_MAX : start + timeout_ns;
    // One reading of the library each interval (a timeout of 0 reads once),
    // and the sleeps between them here, where a signal ends them.
    for (;;) {
      // Tested in each round, because another thread may call close() during the sleep.
      if (!IsOpen(self)) return RaiseClosed();
      // Taken before the pins are read. The loop thus gives up only after a reading that began at
      // or after the deadline, and a change just before it is still seen.
      const std::int64_t reading = MonotonicNs();
      std::int64_t time_ns = 0;
      // The timeout of 0 makes the library read once and return, so the interpreter lock can stay
      // held for the call.
      const int changed = portio_port_wait_change(self->port, pins.data(), levels.data(),
                                                  pins.size(), 0, interval_ns, &time_ns);
      // Below 0 is a failure, above 0 a change, and 0 means that nothing differs yet.
      if (changed < 0) return RaiseLibraryError();
      if (changed > 0) return ChangeObject(pins, before, levels, time_ns);
      if (reading >= deadline) Py_RETURN_NONE;
      // Counts from the start of the reading, so the time it took does not add to the interval.
      // The last sleep is cut at the deadline: with 1 ms and a timeout of 2.5 ms, readings fall
      // near 0, 1, 2 and 2.5 ms. Comparing with the time left also avoids an overflow for a huge
      // interval.
      const std::int64_t next = interval_ns > deadline - reading ? deadline : reading + interval_ns;
      // False means that an exception is already set, so it is passed on as it is.
      if (!SleepUntil(next)) return nullptr;
    }
  } catch (const std::bad_alloc&) {
    // The vectors may fail to allocate. The method is noexcept, so a bad_alloc that left it would
    // end the process instead of raising MemoryError.
    return PyErr_NoMemory();
  }
}

// Methods with keywords take three arguments, which PyCFunction does not describe. The cast
// through void (*)() avoids a compiler warning about that, and METH_KEYWORDS tells Python to pass
// the third, so cast and flag belong together. The null entry ends the table.
PyMethodDef timing_method_table[] = {
    {"pulse", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortPulse)),
     METH_VARARGS | METH_KEYWORDS, pulse_doc},
    {"pulse_pins", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortPulsePins)),
     METH_VARARGS | METH_KEYWORDS, pulse_pins_doc},
    {"pulse_train", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortPulseTrain)),
     METH_VARARGS | METH_KEYWORDS, pulse_train_doc},
    {"wait_pulse", PortWaitPulse, METH_NOARGS, wait_pulse_doc},
    {"set_pulse_gap", PortSetPulseGap, METH_O, set_pulse_gap_doc},
    {"wait_for_change",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortWaitForChange)),
     METH_VARARGS | METH_KEYWORDS, wait_for_change_doc},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// The table is local to this file, in the unnamed namespace; this pointer stands outside it and
// gives access to the entries without their count, so a reader has to stop at the null entry.
const PyMethodDef* const timing_methods = timing_method_table;

// Finds a result type by name, making it if needed. False means the name is not one of these, with
// no exception set and found untouched. True with a null *found means that making the type failed
// and an exception is set, so callers must test both. Otherwise *found is a new reference the
// caller owns.
bool LookUpTimingType(const char* name, PyObject** found) noexcept {
  PyTypeObject* type = nullptr;
  if (std::strcmp(name, "PulseTimes") == 0) {
    type = TypeOf(pulse_times_type, pulse_times_desc);
  } else if (std::strcmp(name, "Change") == 0) {
    type = TypeOf(change_type, change_desc);
  } else {
    return false;
  }
  *found = type == nullptr ? nullptr : Py_NewRef(reinterpret_cast<PyObject*>(type));
  return true;
}

}  // namespace portio_python
