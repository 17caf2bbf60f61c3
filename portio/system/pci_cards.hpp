#pragma once

#include <string>
#include <vector>

#include "system_tree.hpp"

namespace portio {

// A PCI or PCIe card with a parallel port that the kernel sees on its bus
// but that no parallel-port driver serves, so it has no parport yet.
struct UnservedPciCard {
  std::string address;  // "0000:03:00.0", its place on the bus
  std::string id;       // "9710:9835", vendor and device
  std::string driver;   // the driver bound to it instead ("serial"), or ""
  // The card has serial ports as well: parport_serial serves its parallel
  // port, not parport_pc.
  bool combined = false;
};

// How a card is known to have a parallel port, from /sys/bus/pci/devices:
// - class 0x0701xx (a parallel controller) is a parallel card;
// - a vendor:device of the cards parport_serial serves (serial and parallel
//   on one card, whatever class they give) is a combined card.
// A card is served when parport_pc or parport_serial is bound to it (its
// "driver" link); the others are listed. Only reads files.
std::vector<UnservedPciCard> ListUnservedPciCards(const SystemTree& tree);

// The name of the driver that serves such a card.
inline const char* DriverForCard(const UnservedPciCard& card) {
  return card.combined ? "parport_serial" : "parport_pc";
}

}  // namespace portio
