/*
 * Turns what the port library reports into Python objects, each function answering with a new
 * reference, or with nullptr and a Python error set. The two slower queries follow one path: the
 * library call runs without the interpreter lock, its result goes to a unique_ptr, and a tuple is
 * filled from it entry by entry with the lock held again. Since Python copies the strings, the
 * library's object can be freed on return. No state is kept between calls; the table at the end is
 * what makes the functions callable from Python.
 */
#include "system_calls.hpp"

#include <portio/port.h>

#include <memory>
#include <vector>

#include "arguments.hpp"
#include "errors.hpp"
#include "interpreter_lock.hpp"
#include "owned.hpp"
#include "translation.hpp"

namespace portio_python {
namespace {

// Frees the library's object on every way out, so the early returns after a failed tuple or string
// need no cleanup of their own.
struct InventoryFree {
  void operator()(portio_inventory* inventory) const noexcept { portio_inventory_free(inventory); }
};
struct DiagnosisFree {
  void operator()(portio_diagnosis* diagnosis) const noexcept { portio_diagnosis_free(diagnosis); }
};

PyObject* Version(PyObject*, PyObject*) noexcept {
  return PyUnicode_FromString(portio_version_string());
}

// (pin, name, register, bit, inverted) for each signal pin, from the
// library's own table.
PyObject* PinTable(PyObject*, PyObject*) noexcept {
  // One row for each pin with both ends counted: pins 1 to 17 give 17 - 1 + 1 = 17 rows, pin 1 at
  // index 0.
  Owned table(PyTuple_New(PORTIO_LAST_SIGNAL_PIN - PORTIO_FIRST_PIN + 1));
  if (!table) return nullptr;
  for (unsigned pin = PORTIO_FIRST_PIN; pin <= PORTIO_LAST_SIGNAL_PIN; ++pin) {
    PyObject* row = Py_BuildValue("(Isiii)", pin, portio_pin_name(pin), portio_pin_register(pin),
                                  portio_pin_bit(pin), portio_pin_inverted(pin));
    if (row == nullptr) return nullptr;
    // The tuple takes over the reference to row. Slots not yet filled are null, which a tuple
    // accepts when it is destroyed, so a return halfway through drops only the rows made so far.
    PyTuple_SET_ITEM(table.get(), pin - PORTIO_FIRST_PIN, row);
  }
  return table.release();
}

// (entries, notes): each entry (kind, name, base, node, access, modes,
// holder, drivers, firmware) with the library's values as they are.
PyObject* Inventory(PyObject*, PyObject*) noexcept {
  // Other Python threads run during this call, so the lambda must touch no Python object; errors
  // are raised only once the lock is held again.
  portio_inventory* raw = Unlocked([] { return portio_inventory_new(); });
  if (raw == nullptr) return RaiseLibraryError();
  const std::unique_ptr<portio_inventory, InventoryFree> inventory(raw);
  const std::size_t count = portio_inventory_count(raw);
  Owned entries(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!entries) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    // A base of -1 (none) is None.
    const int base = portio_inventory_base(raw, i);
    // Base 0 stays a number; only a negative one becomes None. The "O" below adds a reference of
    // its own, and this one is dropped at the end of each round.
    const Owned base_object(base < 0 ? Py_NewRef(Py_None) : PyLong_FromLong(base));
    if (!base_object) return nullptr;
    PyObject* entry =
        Py_BuildValue("(isOsssssi)", static_cast<int>(portio_inventory_kind(raw, i)),
                      portio_inventory_name(raw, i), base_object.get(),
                      portio_inventory_node(raw, i), portio_inventory_access(raw, i),
                      portio_inventory_modes(raw, i), portio_inventory_holder(raw, i),
                      portio_inventory_drivers(raw, i), portio_inventory_firmware(raw, i));
    if (entry == nullptr) return nullptr;
    PyTuple_SET_ITEM(entries.get(), static_cast<Py_ssize_t>(i), entry);
  }
  const std::size_t note_count = portio_inventory_note_count(raw);
  Owned notes(PyTuple_New(static_cast<Py_ssize_t>(note_count)));
  if (!notes) return nullptr;
  for (std::size_t i = 0; i < note_count; ++i) {
    PyObject* note = PyUnicode_FromString(portio_inventory_note(raw, i));
    if (note == nullptr) return nullptr;
    PyTuple_SET_ITEM(notes.get(), static_cast<Py_ssize_t>(i), note);
  }
  // "N" hands both references over to the new tuple, hence release(); with "O" they would leak.
  return Py_BuildValue("(NN)", entries.release(), notes.release());
}

// (usable, way, summary, checks): each check (result, text, fix).
PyObject* Diagnose(PyObject*, PyObject* args) noexcept {
  PyObject* port_argument = Py_None;
  PyObject* backend_argument = Py_None;
  int claim = 0;
  // The two objects are borrowed from args and must not be released here; "p" accepts any object
  // and stores its truth as 0 or 1.
  if (!PyArg_ParseTuple(args, "OOp:diagnose", &port_argument, &backend_argument, &claim)) {
    return nullptr;
  }
  std::vector<char> name;
  if (port_argument != Py_None && !ToPortName(port_argument, name)) return nullptr;
  int backend = PORTIO_BACKEND_DEFAULT;
  if (!ToBackend(backend_argument, backend)) return nullptr;
  // With None as the port, name stays empty and the library gets a null pointer. Otherwise the
  // text lies in this function's own vector, which outlives the unlocked call below.
  const char* name_text = name.empty() ? nullptr : name.data();
  portio_diagnosis* raw = Unlocked([&] {
    return portio_diagnose(name_text, static_cast<portio_backend>(backend),
                           claim != 0 ? PORTIO_DIAGNOSE_CLAIM : 0u);
  });
  if (raw == nullptr) return RaiseLibraryError();
  const std::unique_ptr<portio_diagnosis, DiagnosisFree> diagnosis(raw);
  const std::size_t count = portio_diagnosis_count(raw);
  Owned checks(PyTuple_New(static_cast<Py_ssize_t>(count)));
  if (!checks) return nullptr;
  for (std::size_t i = 0; i < count; ++i) {
    PyObject* check = Py_BuildValue("(iss)", static_cast<int>(portio_diagnosis_result(raw, i)),
                                    portio_diagnosis_text(raw, i), portio_diagnosis_fix(raw, i));
    if (check == nullptr) return nullptr;
    PyTuple_SET_ITEM(checks.get(), static_cast<Py_ssize_t>(i), check);
  }
  return Py_BuildValue("(NssN)", PyBool_FromLong(portio_diagnosis_usable(raw)),
                       portio_diagnosis_way(raw), portio_diagnosis_summary(raw), checks.release());
}

// The translation of one of the package's own messages, in its text domain.
PyObject* Translate(PyObject*, PyObject* text) noexcept {
  // The UTF-8 text belongs to the str object and lives as long as it does, so it is not freed
  // here. An argument that is not a str gives nullptr with TypeError set.
  const char* english = PyUnicode_AsUTF8(text);
  if (english == nullptr) return nullptr;
  return PyUnicode_FromString(Tr(english));
}

}  // namespace

// METH_O passes the single argument itself, not a tuple, which is why Translate reads it without
// parsing. Python takes the part of each text before "--" as the signature, and the null entry
// ends the table.
PyMethodDef system_functions[] = {
    {"version", Version, METH_NOARGS, "version()\n--\n\nThe port library's version, \"1.1.0\"."},
    {"pin_table", PinTable, METH_NOARGS,
     "pin_table()\n--\n\n(pin, name, register, bit, inverted) of each signal pin 1-17."},
    {"inventory", Inventory, METH_NOARGS,
     "inventory()\n--\n\n(entries, notes) of the ports the system has now."},
    {"diagnose", Diagnose, METH_VARARGS,
     "diagnose(port, backend, claim)\n--\n\n(usable, way, summary, checks) of one port."},
    {"gettext", Translate, METH_O,
     "gettext(message)\n--\n\nThe package's message in the language of LC_MESSAGES."},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace portio_python
