/*
 * Collects the ports found through a SystemView and turns whatever needs explaining into notes.
 * The notes come in a fixed order: unserved PCI cards, remarks on single ports, wrong settings,
 * and last the advice for a list with nothing in it but USB printer adapters, or nothing at all.
 */
#include "inventory.hpp"

#include <algorithm>

#include "diagnostics.hpp"
#include "pci_cards.hpp"
#include "port_settings.hpp"
#include "portio_internal/port_addresses.hpp"
#include "portio_internal/port_error.hpp"

namespace portio::diagnostics {
namespace {

// A wrong setting is named in the list too, in the library's own words.
template <typename Read>
void NoteWrongSetting(Read read, std::vector<std::string>& notes) {
  try {
    read();
  } catch (const PortError& wrong) {
    notes.emplace_back(wrong.what());
  }
}

}  // namespace

Inventory TakeInventory(const SystemView& view) {
  Inventory inventory;
  inventory.ports = ListAllPorts(view.tree, view.user, view.sim_file);
  for (const UnservedPciCard& card : ListUnservedPciCards(view.tree)) {
    inventory.notes.push_back(UnservedCard(card));
  }
  bool any_port = false;
  bool sim_said = false;  // one file behind the simulated port's entries
  for (const ListedPort& port : inventory.ports) {
    if (port.kind == ListedPort::Kind::kUsbPrinter) {
      inventory.notes.push_back(UsbPrinterAdapter(port.node));
    } else if (port.kind == ListedPort::Kind::kSimulated) {
      // Asked for the first simulated entry only: the others share its file and would repeat the
      // note.
      if (const std::string problem = view.sim_problem && !sim_said ? view.sim_problem() : "";
          !problem.empty()) {
        inventory.notes.push_back(problem);
      }
      sim_said = true;
      any_port = true;
    } else {
      any_port = true;
    }
  }
  for (const std::uint16_t base : kConventionalBases) {
    // The node is dropped; the call is made for the PortError it may throw, once per base, so each
    // wrong mapping gets its own note.
    NoteWrongSetting([&] { MappedDeviceNode(base, view.environment); }, inventory.notes);
  }
  NoteWrongSetting([&] { DirectForcedBases(view.environment); }, inventory.notes);
  if (!any_port) {
    inventory.notes.push_back(NoPortKnown() + " " + TryWithoutHardware(view.environment));
  }
  return inventory;
}

}  // namespace portio::diagnostics
