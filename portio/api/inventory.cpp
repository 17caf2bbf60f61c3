// The public inventory (portio/port.h): the ports the system has, as data.
#include "inventory.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "call_refusals.hpp"
#include "inventory_and_diagnosis.hpp"
#include "portio/port.h"
#include "portio_internal/port_addresses.hpp"
#include "public_call.hpp"
#include "system_view.hpp"

namespace {

// A ListedPort flattened for C: lists become one string and optionals become -1, so that a getter
// has nothing to build and can return a pointer to what is stored here.
struct Entry {
  portio_port_kind kind = PORTIO_KIND_PARPORT;
  std::string name;
  int base = -1;
  std::string node;
  std::string access;
  std::string modes;
  std::string holder;
  std::string drivers;
  // Three states: 1 for true, 0 for false, -1 when the system view gave no answer.
  int firmware = -1;
};

portio_port_kind KindOf(portio::ListedPort::Kind kind) {
  switch (kind) {
    case portio::ListedPort::Kind::kParport:
      return PORTIO_KIND_PARPORT;
    case portio::ListedPort::Kind::kFirmwareOnly:
      return PORTIO_KIND_FIRMWARE_ONLY;
    case portio::ListedPort::Kind::kUnboundCard:
      return PORTIO_KIND_UNBOUND_CARD;
    case portio::ListedPort::Kind::kUsbPrinter:
      return PORTIO_KIND_USB_PRINTER;
    // Leaves for the return at the end. Without a default label, a compiler that warns about
    // unhandled enum values can point out a new kind here.
    case portio::ListedPort::Kind::kSimulated:
      break;
  }
  return PORTIO_KIND_SIMULATED;
}

const char* AccessName(portio::NodeAccess access) {
  switch (access) {
    case portio::NodeAccess::kReadWrite:
      return "rw";
    case portio::NodeAccess::kDenied:
      return "denied";
    case portio::NodeAccess::kMissing:
      break;
  }
  return "missing";
}

// Two items "a" and "b" give "a,b", and an empty list gives "". The comma depends on the text so
// far, not on the position, so an empty first item leaves no leading comma: "" and "b" give "b".
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += (text.empty() ? "" : ",") + item;
  }
  return text;
}

Entry EntryOf(const portio::ListedPort& port) {
  Entry entry;
  entry.kind = KindOf(port.kind);
  entry.name = port.name;
  // An int has room for -1 beside the addresses: 0x378 is stored as 888, no address as -1.
  entry.base = port.base ? static_cast<int>(*port.base) : -1;
  entry.node = port.node;
  // A port without a node gets "", which keeps it apart from "missing", the word for a node that
  // is named but not there.
  entry.access = port.node.empty() ? "" : AccessName(port.access);
  entry.modes = Joined(port.modes);
  entry.holder = port.holder;
  entry.drivers = Joined(port.drivers);
  entry.firmware = port.firmware ? (*port.firmware ? 1 : 0) : -1;
  return entry;
}

}  // namespace

// Nothing changes these vectors once NewInventory has returned, as the getters take the object as
// const. That is why pointers into the strings hold until portio_inventory_free.
struct portio_inventory {
  std::vector<Entry> entries;
  std::vector<std::string> notes;
};

namespace portio::api {

// The inventory of any view of a system: the C object for tests' trees too.
portio_inventory* NewInventory(const SystemView& view) {
  // Not const, so that the notes can be moved out below instead of copied.
  diagnostics::Inventory taken = diagnostics::TakeInventory(view);
  auto inventory = std::make_unique<portio_inventory>();
  for (const ListedPort& port : taken.ports) {
    inventory->entries.push_back(EntryOf(port));
  }
  inventory->notes = std::move(taken.notes);
  // Ownership passes to the caller here; an exception before this line frees the object with the
  // unique_ptr.
  return inventory.release();
}

}  // namespace portio::api

namespace {

// Marked noreturn because the callers go on to use the inventory right after the null test, with
// no other branch.
[[noreturn]] void RefuseNoInventory(const char* call) {
  portio::api::Refuse(portio::diagnostics::NoInventoryGiven(call));
}

// The entry i of an inventory, or nullptr with the caller's error set.
const Entry* EntryAt(const portio_inventory* inventory, std::size_t i) {
  // Tested before the size, which is read through the pointer. Every getter of an entry shares
  // this lookup, so the refusal gets the general name and not that of the function called.
  if (inventory == nullptr) {
    RefuseNoInventory("portio_inventory");
  }
  if (i >= inventory->entries.size()) {
    portio::api::Refuse(portio::diagnostics::NoSuchInventoryEntry(i, inventory->entries.size()));
  }
  return &inventory->entries[i];
}

// The field function must return a reference to a string inside the entry. If it returned a copy,
// that string would be gone at the end of the statement and C would get a dangling pointer.
template <typename Field>
const char* TextOf(const portio_inventory* inventory, std::size_t i, Field field) {
  return portio::api::Returning("", [&]() -> const char* {
    const Entry* entry = EntryAt(inventory, i);
    return entry == nullptr ? "" : field(*entry).c_str();
  });
}

}  // namespace

extern "C" {

// Each call looks at the system anew and returns a snapshot: a port that appears later is not in
// it. The caller owns the result.
portio_inventory* portio_inventory_new(void) {
  return portio::api::Returning(static_cast<portio_inventory*>(nullptr), [] {
    return portio::api::NewInventory(portio::MachineView(portio::api::MachineClaim()));
  });
}

// Null is ignored. All strings obtained from the inventory end here.
void portio_inventory_free(portio_inventory* inventory) {
  delete inventory;
}

// 0 is a valid answer for a system with no ports, so a null inventory shows in the thread's error
// and not in the number.
size_t portio_inventory_count(const portio_inventory* inventory) {
  return portio::api::Returning(std::size_t{0}, [&]() -> std::size_t {
    if (inventory == nullptr) {
      RefuseNoInventory("portio_inventory_count");
    }
    return inventory->entries.size();
  });
}

portio_port_kind portio_inventory_kind(const portio_inventory* inventory, size_t i) {
  // For a wrong index the thread's error says so; the kind is then meaningless.
  return portio::api::Returning(PORTIO_KIND_PARPORT, [&] {
    const Entry* entry = EntryAt(inventory, i);
    return entry == nullptr ? PORTIO_KIND_PARPORT : entry->kind;
  });
}

const char* portio_inventory_name(const portio_inventory* inventory, size_t i) {
  // The lambda's return type is spelled out because a plain lambda would return the string by
  // value, which TextOf cannot use.
  return TextOf(inventory, i, [](const Entry& entry) -> const std::string& { return entry.name; });
}

// -1 means either that the entry has no address or that the call was refused; the thread's error
// is set for the second.
int portio_inventory_base(const portio_inventory* inventory, size_t i) {
  return portio::api::Returning(-1, [&] {
    const Entry* entry = EntryAt(inventory, i);
    return entry == nullptr ? -1 : entry->base;
  });
}

const char* portio_inventory_node(const portio_inventory* inventory, size_t i) {
  return TextOf(inventory, i, [](const Entry& entry) -> const std::string& { return entry.node; });
}

const char* portio_inventory_access(const portio_inventory* inventory, size_t i) {
  return TextOf(inventory, i,
                [](const Entry& entry) -> const std::string& { return entry.access; });
}

const char* portio_inventory_modes(const portio_inventory* inventory, size_t i) {
  return TextOf(inventory, i, [](const Entry& entry) -> const std::string& { return entry.modes; });
}

const char* portio_inventory_holder(const portio_inventory* inventory, size_t i) {
  return TextOf(inventory, i,
                [](const Entry& entry) -> const std::string& { return entry.holder; });
}

const char* portio_inventory_drivers(const portio_inventory* inventory, size_t i) {
  return TextOf(inventory, i,
                [](const Entry& entry) -> const std::string& { return entry.drivers; });
}

// Here too -1 has two meanings: an entry whose firmware state is not known, and a refused call.
int portio_inventory_firmware(const portio_inventory* inventory, size_t i) {
  return portio::api::Returning(-1, [&] {
    const Entry* entry = EntryAt(inventory, i);
    return entry == nullptr ? -1 : entry->firmware;
  });
}

// Notes have their own count and indices: note 0 does not belong to entry 0.
size_t portio_inventory_note_count(const portio_inventory* inventory) {
  return portio::api::Returning(std::size_t{0}, [&]() -> std::size_t {
    if (inventory == nullptr) {
      RefuseNoInventory("portio_inventory_note_count");
    }
    return inventory->notes.size();
  });
}

const char* portio_inventory_note(const portio_inventory* inventory, size_t i) {
  return portio::api::Returning("", [&]() -> const char* {
    if (inventory == nullptr) {
      RefuseNoInventory("portio_inventory_note");
    }
    // With 2 notes, index 2 is refused; an inventory without notes refuses every index.
    if (i >= inventory->notes.size()) {
      portio::api::Refuse(portio::diagnostics::NoSuchInventoryNote(i, inventory->notes.size()));
    }
    return inventory->notes[i].c_str();
  });
}

}  // extern "C"
