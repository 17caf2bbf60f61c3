// portio.Port's watches of the input pins. A watch's waits run without the
// interpreter lock; a signal ends them (its handler runs, and its exception,
// Ctrl-C's KeyboardInterrupt, comes out of the wait), and so does close()
// from another thread: the closer cancels the watch and waits, without the
// lock, until no thread is inside the library's wait any more.
#include "port_events.hpp"

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "interpreter_lock.hpp"
#include "owned.hpp"
#include "port_waits.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

// Made once per process, at the first watch or the first use of their names
// (MadeEventTypes).
PyTypeObject* edge_type = nullptr;
PyTypeObject* watch_type = nullptr;
// Declared ahead of its definition, since OpenWatch calls it while the definition names the
// watch's functions.
bool MadeEventTypes() noexcept;

// The order here is the order in which EdgeObject makes its items, since both go by index. A field
// moved or added in one needs the same change in the other, and a new one also changes the two
// counts of 7.
PyStructSequence_Field edge_fields[] = {
    {"kind", "\"edge\"; or \"missed\", \"merged\", \"lost\": count edges not seen one by one"},
    {"pin", "the pin (0 for \"lost\")"},
    {"level", "its electrical level after the edge"},
    {"count", "1 for an edge; how many were missed, merged or lost"},
    {"time_ns", "CLOCK_MONOTONIC time (as time.monotonic_ns()) at which it was seen"},
    {"since_ns", "the reading before: the edges came after it"},
    {"sequence", "the number of the (last) edge among the watch's, from 1, the unseen counted"},
    {nullptr, nullptr}};
PyStructSequence_Desc edge_desc = {
    "portio.Edge", "One event of a watch of the input pins (Port.events()).", edge_fields, 7};

// A watch as Python holds it. Its fields change with the interpreter lock held, except for inside,
// which NextEvent lowers without it and which is atomic for that reason. A null watch pointer
// marks a closed watch: NextEvent, WatchMode and CloseWatch test it before they use the handle.
struct WatchObject {
  PyObject_HEAD portio_watch* watch;
  PortObject* port;         // a reference, for as long as the watch is open
  WatchObject* next;        // the port's other watches
  std::atomic<int> inside;  // threads inside portio_watch_wait
};

// PORTIO_EVENT_EDGE leaves the switch for the last return, so a kind that the switch does not name
// reads as "edge" too.
const char* KindName(portio_event_kind kind) noexcept {
  switch (kind) {
    case PORTIO_EVENT_MISSED:
      return "missed";
    case PORTIO_EVENT_MERGED:
      return "merged";
    case PORTIO_EVENT_OVERFLOW:
      return "lost";
    case PORTIO_EVENT_EDGE:
      break;
  }
  return "edge";
}

PyObject* EdgeObject(const portio_event& event) noexcept {
  Owned result(PyStructSequence_New(edge_type));
  if (!result) return nullptr;
  PyObject* items[] = {PyUnicode_FromString(KindName(event.kind)),
                       PyLong_FromUnsignedLong(event.pin),
                       PyLong_FromLong(event.level),
                       PyLong_FromUnsignedLong(event.count),
                       PyLong_FromLongLong(event.time_ns),
                       PyLong_FromLongLong(event.since_ns),
                       PyLong_FromUnsignedLongLong(event.sequence)};
  bool made = true;
  // The loop goes on after an item that could not be made, because the items behind it still need
  // an owner; a null item may be stored. On failure the result's Owned drops the sequence and the
  // made items with it, and the Python error of the failed call stays set.
  for (Py_ssize_t i = 0; i < 7; ++i) {
    made = made && items[i] != nullptr;
    PyStructSequence_SetItem(result.get(), i, items[i]);
  }
  return made ? result.release() : nullptr;
}

// The port keeps the head of its list as a void pointer, so that its header need not know
// WatchObject. The result is a reference, through which OpenWatch and CloseWatch change the head
// in place. The list holds no references to its watches.
WatchObject*& WatchesOf(PortObject* port) noexcept {
  return *reinterpret_cast<WatchObject**>(&port->watches);
}

// Ends the watch's waits and closes it; with the lock held, which it gives
// up while the waits end.
void CloseWatch(WatchObject* self) noexcept {
  portio_watch* watch = self->watch;
  if (watch == nullptr) return;
  // Cleared before the lock is given up: a further CloseWatch returns at the test above, and a
  // NextEvent that begins now gives None without touching the handle.
  self->watch = nullptr;
  // Walks by the address of the link rather than by the watch, so the head and a later watch come
  // out the same way. With A, B, C in the list and B closing, link ends as the address of A's
  // next, which then gets C.
  for (WatchObject** link = &WatchesOf(self->port); *link != nullptr; link = &(*link)->next) {
    if (*link == self) {
      *link = self->next;
      break;
    }
  }
  // Comes before the wait for the count below: a thread in a wait without a timeout would
  // otherwise stay inside until an edge came.
  portio_watch_cancel(watch);
  Unlocked([self, watch] {
    // The acquire load pairs with the release in NextEvent's fetch_sub, so what a thread did with
    // the handle inside its wait comes before the close that follows here.
    while (self->inside.load(std::memory_order_acquire) > 0) {
      sched_yield();
    }
    portio_watch_close(watch);
  });
  Py_CLEAR(self->port);
}

// The next event, or None at the timeout (negative: none) or once the
// watch is closed; nullptr with the error set.
PyObject* NextEvent(WatchObject* self, std::int64_t timeout_ns) noexcept {
  // The timeout becomes a fixed point in time, so a wait taken up again after a signal lasts only
  // for the rest. With 2 s asked and a signal after 0.5 s, the next turn passes 1.5 s. A deadline
  // of -1 stands for none.
  const std::int64_t deadline = timeout_ns < 0 ? -1 : MonotonicNs() + timeout_ns;
  for (;;) {
    // Tested at each turn, since the lock was given up during the wait and a signal's handler may
    // have run: either can have let the watch be closed.
    if (self->watch == nullptr) Py_RETURN_NONE;
    portio_watch* watch = self->watch;
    std::int64_t left = -1;
    if (deadline >= 0) {
      left = deadline - MonotonicNs();
      // A deadline already past gives 0 and not a negative number, because -1 is what this code
      // passes for a wait without an end.
      if (left < 0) left = 0;
    }
    portio_event event{};
    int kind = PORTIO_OK;
    // Counted with the lock still held, right after the test for a closed watch: a CloseWatch that
    // gets the lock next finds this thread in the count.
    self->inside.fetch_add(1, std::memory_order_acq_rel);
    const int taken = Unlocked([&] {
      const int result = portio_watch_wait(watch, &event, left);
      // Read on the waiting thread straight after its wait, before it queues for the interpreter
      // lock.
      kind = portio_error_kind();
      // Lowered before the lock is asked for again, so that a closer does not also wait while this
      // thread queues for the lock. The handle is not used by this thread after this point in the
      // turn.
      self->inside.fetch_sub(1, std::memory_order_acq_rel);
      return result;
    });
    if (taken == 1) return EdgeObject(event);
    if (taken == 0) Py_RETURN_NONE;
    // An interruption is the one error that goes round the loop. Python runs signal handlers in
    // the main thread alone, so in another thread the check below finds nothing to run and the
    // wait goes on with the time left.
    if (kind != PORTIO_ERROR_INTERRUPTED) return RaiseLibraryError();
    // A signal: its handler runs here, and its exception ends the wait.
    if (PyErr_CheckSignals() < 0) return nullptr;
  }
}

PyObject* WatchWait(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  static const char* keywords[] = {"timeout", nullptr};
  PyObject* timeout_argument = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O:wait", const_cast<char**>(keywords),
                                   &timeout_argument)) {
    return nullptr;
  }
  // An omitted timeout is still None here and goes through the same conversion as one that was
  // given.
  std::int64_t timeout_ns = 0;
  if (!ToNanoseconds(timeout_argument, true, timeout_ns)) return nullptr;
  return NextEvent(reinterpret_cast<WatchObject*>(object), timeout_ns);
}

PyObject* WatchNext(PyObject* object) noexcept {
  PyObject* event = NextEvent(reinterpret_cast<WatchObject*>(object), -1);
  // NextEvent gets no timeout here, so None does not mean that time ran out. The iterator protocol
  // ends a loop at nullptr without an error set; a nullptr that comes with an error passes through
  // below and is raised in the loop.
  if (event == Py_None) {
    Py_DECREF(event);
    return nullptr;  // closed: the iteration ends
  }
  return event;
}

// The watch is its own iterator, so two loops over one watch share its events: an event taken by
// one is not seen by the other.
PyObject* WatchIter(PyObject* object) noexcept {
  return Py_NewRef(object);
}

PyObject* WatchClose(PyObject* object, PyObject*) noexcept {
  CloseWatch(reinterpret_cast<WatchObject*>(object));
  Py_RETURN_NONE;
}

PyObject* WatchEnter(PyObject* object, PyObject*) noexcept {
  return Py_NewRef(object);
}

PyObject* WatchExit(PyObject* object, PyObject*) noexcept {
  CloseWatch(reinterpret_cast<WatchObject*>(object));
  // False lets an exception of the with block go on to the caller.
  Py_RETURN_FALSE;
}

PyObject* WatchMode(PyObject* object, void*) noexcept {
  auto* self = reinterpret_cast<WatchObject*>(object);
  if (self->watch == nullptr) Py_RETURN_NONE;
  switch (portio_watch_get_mode(self->watch)) {
    case PORTIO_WATCH_SPIN:
      return PyUnicode_FromString("spin");
    case PORTIO_WATCH_INTERRUPT:
      return PyUnicode_FromString("interrupt");
    // The remaining modes read as "poll"; a closed watch has given None above.
    default:
      return PyUnicode_FromString("poll");
  }
}

void WatchDealloc(PyObject* object) noexcept {
  // First of all, since the port's list points at this object without a reference and must not
  // keep the pointer after the memory is freed.
  CloseWatch(reinterpret_cast<WatchObject*>(object));
  PyTypeObject* type = Py_TYPE(object);
  type->tp_free(object);
  Py_DECREF(type);
}

// wait takes keywords and so has one parameter more than PyCFunction: it is cast for the table,
// and METH_KEYWORDS makes the interpreter call it with all three.
PyMethodDef watch_methods[] = {
    {"wait", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(WatchWait)),
     METH_VARARGS | METH_KEYWORDS,
     "wait($self, /, timeout=None)\n--\n\nThe next Edge, or None at the timeout (seconds; None "
     "waits for ever) or once the watch is closed. Ctrl-C ends the wait."},
    {"close", WatchClose, METH_NOARGS,
     "close($self, /)\n--\n\nStops the watch; waits in other threads end (None)."},
    {"__enter__", WatchEnter, METH_NOARGS, "__enter__($self, /)\n--\n\nThe watch itself."},
    {"__exit__", WatchExit, METH_VARARGS,
     "__exit__($self, exc_type, exc, traceback, /)\n--\n\nCloses the watch."},
    {nullptr, nullptr, 0, nullptr}};

// Without a setter the attribute is read-only, and assigning to it raises AttributeError.
PyGetSetDef watch_getset[] = {
    {"mode", WatchMode, nullptr, "The way it sees edges: \"spin\", \"interrupt\" or \"poll\".",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};

bool ToEdge(PyObject* object, portio_edge& edge) noexcept {
  const char* name = PyUnicode_Check(object) ? PyUnicode_AsUTF8(object) : nullptr;
  const std::string_view text = name == nullptr ? "" : name;
  // The words are compared exactly, so "Rising" is refused. On a refusal edge keeps the value it
  // had.
  if (text == "rising") {
    edge = PORTIO_EDGE_RISING;
  } else if (text == "falling") {
    edge = PORTIO_EDGE_FALLING;
  } else if (text == "both") {
    edge = PORTIO_EDGE_BOTH;
  } else {
    // PyUnicode_AsUTF8 sets an error of its own for a string it cannot encode; it is cleared so
    // that the caller gets the message with the accepted words.
    PyErr_Clear();
    RaiseInvalid(Tr("edge is \"rising\", \"falling\" or \"both\""));
    return false;
  }
  return true;
}

bool ToMode(PyObject* object, portio_watch_mode& mode) noexcept {
  const char* name = PyUnicode_Check(object) ? PyUnicode_AsUTF8(object) : nullptr;
  const std::string_view text = name == nullptr ? "" : name;
  if (text == "auto") {
    mode = PORTIO_WATCH_AUTO;
  } else if (text == "spin") {
    mode = PORTIO_WATCH_SPIN;
  } else if (text == "interrupt") {
    mode = PORTIO_WATCH_INTERRUPT;
  } else if (text == "poll") {
    mode = PORTIO_WATCH_POLL;
  } else {
    // As in ToEdge, an encoding error gives way to the message that lists the words.
    PyErr_Clear();
    RaiseInvalid(Tr("mode is \"auto\", \"spin\", \"interrupt\" or \"poll\""));
    return false;
  }
  return true;
}

// A new watch of the port, or nullptr with the error set.
WatchObject* OpenWatch(PortObject* port, const std::vector<unsigned>& pins, portio_edge edge,
                       portio_watch_mode mode, const portio_watch_options& options) noexcept {
  // The callers have converted their arguments by now, which may run Python code that closes the
  // port, so the test belongs here and not at their start.
  if (!IsOpen(port)) {
    RaiseClosed();
    return nullptr;
  }
  // Made before the library's watch is opened, so that a failure here leaves no handle to close.
  if (!MadeEventTypes()) return nullptr;
  portio_watch* watch =
      portio_watch_open(port->port, pins.data(), pins.size(), edge, mode, &options);
  if (watch == nullptr) {
    RaiseLibraryError();
    return nullptr;
  }
  auto* self = reinterpret_cast<WatchObject*>(watch_type->tp_alloc(watch_type, 0));
  // No object owns the handle yet, so it is closed here; tp_alloc has set the MemoryError.
  if (self == nullptr) {
    portio_watch_close(watch);
    return nullptr;
  }
  // tp_alloc gives zeroed memory and runs no constructor, so the atomic is constructed in place
  // before a thread can count itself in.
  new (&self->inside) std::atomic<int>(0);
  self->watch = watch;
  self->port = port;
  Py_INCREF(port);
  // Put at the front, so CloseWatchesOf, which takes the head each time, begins with the newest
  // watch.
  self->next = WatchesOf(port);
  WatchesOf(port) = self;
  return self;
}

PyObject* PortEvents(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"pins",     "edge", "mode",       "interval",
                                   "debounce", "cpu",  "queue_size", nullptr};
  PyObject* pins_argument = nullptr;
  // edge and mode start as nullptr, not None: left out, they keep the defaults below, while an
  // explicit None goes to ToEdge or ToMode and is refused. For interval, debounce and cpu, None
  // means the same as leaving them out.
  PyObject* edge_argument = nullptr;
  PyObject* mode_argument = nullptr;
  PyObject* interval_argument = Py_None;
  PyObject* debounce_argument = Py_None;
  PyObject* cpu_argument = Py_None;
  Py_ssize_t queue_size = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO$OOOn:events", const_cast<char**>(keywords),
                                   &pins_argument, &edge_argument, &mode_argument,
                                   &interval_argument, &debounce_argument, &cpu_argument,
                                   &queue_size)) {
    return nullptr;
  }
  // The vectors may run out of memory, and an exception may not leave a noexcept function that the
  // interpreter calls: it becomes a MemoryError.
  try {
    std::vector<unsigned> pins;
    std::vector<int> levels;
    portio_edge edge = PORTIO_EDGE_BOTH;
    portio_watch_mode mode = PORTIO_WATCH_AUTO;
    portio_watch_options options{};
    // The chain stops at the first argument that cannot be converted, with that argument's error
    // set. An option left out keeps the zero from the initialisation above.
    if (!ToWatchedPins(pins_argument, pins, levels) ||
        (edge_argument != nullptr && !ToEdge(edge_argument, edge)) ||
        (mode_argument != nullptr && !ToMode(mode_argument, mode)) ||
        (interval_argument != Py_None &&
         !ToNanoseconds(interval_argument, false, options.interval_ns)) ||
        (debounce_argument != Py_None &&
         !ToNanoseconds(debounce_argument, false, options.debounce_ns))) {
      return nullptr;
    }
    if (cpu_argument != Py_None) {
      const long cpu = PyLong_AsLong(cpu_argument);
      // -1 is also what PyLong_AsLong returns on failure, so PyErr_Occurred tells the two apart.
      if (cpu == -1 && PyErr_Occurred()) return nullptr;
      options.cpu = static_cast<int>(cpu);
      // Tells CPU 0 from no choice, as options.cpu is 0 in both cases.
      options.cpu_given = 1;
    }
    // Tested before the cast to size_t, which would turn -1 into the largest size there is.
    if (queue_size < 0) return RaiseInvalid(Tr("queue_size is 0 (the default) or more"));
    options.queue_size = static_cast<size_t>(queue_size);
    return reinterpret_cast<PyObject*>(OpenWatch(self, pins, edge, mode, options));
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// Opens a watch for this one call, takes its first event through NextEvent and closes it again.
// The timeout starts to run in NextEvent, so the time spent on opening the watch does not count
// towards it.
PyObject* PortWaitForEdge(PyObject* object, PyObject* args, PyObject* kwargs) noexcept {
  auto* self = reinterpret_cast<PortObject*>(object);
  static const char* keywords[] = {"pin", "edge", "timeout", "mode", nullptr};
  PyObject* pin_argument = nullptr;
  PyObject* edge_argument = nullptr;
  PyObject* timeout_argument = Py_None;
  PyObject* mode_argument = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO$O:wait_for_edge",
                                   const_cast<char**>(keywords), &pin_argument, &edge_argument,
                                   &timeout_argument, &mode_argument)) {
    return nullptr;
  }
  unsigned pin = 0;
  portio_edge edge = PORTIO_EDGE_BOTH;
  portio_watch_mode mode = PORTIO_WATCH_AUTO;
  std::int64_t timeout_ns = 0;
  if (!ToPin(pin_argument, pin) || (edge_argument != nullptr && !ToEdge(edge_argument, edge)) ||
      !ToNanoseconds(timeout_argument, true, timeout_ns) ||
      (mode_argument != nullptr && !ToMode(mode_argument, mode))) {
    return nullptr;
  }
  // {pin} makes a vector for OpenWatch, and its memory may fail.
  try {
    const portio_watch_options options{};
    Owned watch(reinterpret_cast<PyObject*>(OpenWatch(self, {pin}, edge, mode, options)));
    if (!watch) return nullptr;
    auto* opened = reinterpret_cast<WatchObject*>(watch.get());
    // The first edge; a missed or lost one is an edge too, at the time it was noticed.
    PyObject* event = NextEvent(opened, timeout_ns);
    CloseWatch(opened);
    return event;
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

PyMethodDef event_method_table[] = {
    {"events", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortEvents)),
     METH_VARARGS | METH_KEYWORDS,
     "events($self, /, pins, edge=\"both\", mode=\"auto\", *, interval=None, debounce=None,\n"
     "       cpu=None, queue_size=0)\n--\n\n"
     "A watch of input pins (a pin or a list): a context manager and an iterator of\n"
     "Edge events, each edge with its pin, new level and time_ns on the clock of\n"
     "time.monotonic_ns(); edges the port shows but no reading saw come as \"missed\"\n"
     "(or \"merged\", \"lost\") with their count. mode: \"spin\" (a library thread reads\n"
     "without pause on one CPU: the best times), \"interrupt\" (pin 10, rising, a port\n"
     "with an IRQ), \"poll\" (every interval seconds, 1 ms by default) or \"auto\".\n"
     "debounce: seconds after an edge during which a pin's changes are bounces.\n"
     "Iteration and wait() let other threads run; Ctrl-C and close() end them."},
    {"wait_for_edge", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(PortWaitForEdge)),
     METH_VARARGS | METH_KEYWORDS,
     "wait_for_edge($self, /, pin, edge=\"both\", timeout=None, *, mode=\"auto\")\n--\n\n"
     "Waits for the pin's next edge from now and returns its Edge, or None at the\n"
     "timeout (seconds; None waits for ever). Ctrl-C and close() end the wait."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

const PyMethodDef* const event_methods = event_method_table;

void CloseWatchesOf(PortObject* port) noexcept {
  // The head is read anew at each turn: CloseWatch takes its watch out of the list and then gives
  // up the lock, and meanwhile other threads may change the list, so a saved next pointer could be
  // stale.
  while (WatchObject* watch = WatchesOf(port)) {
    CloseWatch(watch);
  }
}

namespace {

// Making a type may run Python code that lets another thread make it too:
// the first one made stays.
bool Keep(PyTypeObject*& type, PyObject* made) noexcept {
  // With no type kept yet, made is taken even when it is nullptr; the result is then false and the
  // error of the failed making stays set.
  if (type == nullptr) {
    type = reinterpret_cast<PyTypeObject*>(made);
  } else if (made != nullptr) {
    Py_DECREF(made);
  } else {
    // The making failed here, but another thread's type is in place: the caller can go on, so the
    // error must not stay set.
    PyErr_Clear();
  }
  return type != nullptr;
}

// Tests the two types one by one, so a call after a failure makes just what is still missing.
bool MadeEventTypes() noexcept {
  if (edge_type == nullptr &&
      !Keep(edge_type, reinterpret_cast<PyObject*>(PyStructSequence_NewType(&edge_desc)))) {
    return false;
  }
  if (watch_type == nullptr) {
    // The slots may be local, as PyType_FromSpec reads them during the call. The method and getset
    // tables they point to stay in use by the type and so are static.
    PyType_Slot slots[] = {
        {Py_tp_dealloc, reinterpret_cast<void*>(WatchDealloc)},
        {Py_tp_iter, reinterpret_cast<void*>(WatchIter)},
        {Py_tp_iternext, reinterpret_cast<void*>(WatchNext)},
        {Py_tp_methods, watch_methods},
        {Py_tp_getset, watch_getset},
        {Py_tp_doc, const_cast<char*>("A watch of input pins, made by Port.events().")},
        {0, nullptr}};
    PyType_Spec type_spec = {"portio.EdgeWatch", sizeof(WatchObject), 0, Py_TPFLAGS_DEFAULT, slots};
    if (!Keep(watch_type, PyType_FromSpec(&type_spec))) return false;
  }
  return true;
}

}  // namespace

bool LookUpEventType(const char* name, PyObject** found) noexcept {
  // Points at the variable and not at the type in it: at the first look-up the variable is still
  // null here and is filled by MadeEventTypes, after which it is read.
  PyTypeObject* const* type = nullptr;
  if (std::strcmp(name, "Edge") == 0) {
    type = &edge_type;
  } else if (std::strcmp(name, "EdgeWatch") == 0) {
    type = &watch_type;
  } else {
    return false;
  }
  *found = MadeEventTypes() ? Py_NewRef(reinterpret_cast<PyObject*>(*type)) : nullptr;
  return true;
}

}  // namespace portio_python
