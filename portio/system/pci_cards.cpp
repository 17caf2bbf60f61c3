/*
 * Walks the PCI devices in sysfs and keeps those that have a parallel port but no parallel-port
 * driver bound. Each device directory yields an id, a class and a driver link, all read through
 * the SystemTree. Text is normalised before it is compared, so the table and the class prefix can
 * be written in one plain form.
 */
#include "pci_cards.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "portio_internal/text.hpp"

namespace portio {
namespace {

constexpr std::string_view kPciDevices = "/sys/bus/pci/devices/";

// Serial and parallel ports on one card, served by parport_serial: the
// NetMos/MosChip 9835, 9845 and 9855 and the Timedia multiport cards.
constexpr std::array<std::string_view, 4> kCombinedCards{"9710:9835", "9710:9845", "9710:9855",
                                                         "1409:7168"};

// "0x9710\n" -> "9710".
std::string HexField(std::string_view text) {
  // The newline goes first, then the prefix. Lower case matters because the results are compared
  // as text with the table and with "0701".
  text = Trim(text);
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  std::string field(text);
  std::transform(field.begin(), field.end(), field.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return field;
}

// The driver's name, the last part of where the device's "driver" link points.
std::string BoundDriver(const SystemTree& tree, const std::string& device) {
  const std::string target = tree.LinkTarget(device + "/driver");
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole target is kept. An
  // unbound device has an empty target and gives "".
  return target.substr(target.rfind('/') + 1);
}

}  // namespace

std::vector<UnservedPciCard> ListUnservedPciCards(const SystemTree& tree) {
  std::vector<std::string> names = tree.EntryNames(kPciDevices);
  // EntryNames promises no order; sorting makes the list the same on each run.
  std::sort(names.begin(), names.end());
  std::vector<UnservedPciCard> cards;
  for (const std::string& name : names) {
    const std::string device = std::string(kPciDevices) + name;
    const std::string id = HexField(tree.ReadText(device + "/vendor")) + ":" +
                           HexField(tree.ReadText(device + "/device"));
    const bool combined =
        std::find(kCombinedCards.begin(), kCombinedCards.end(), id) != kCombinedCards.end();
    // A class of "0x070103" becomes "070103" and matches whatever its last two digits. An
    // unreadable file gives "", which does not match.
    const bool parallel = HexField(tree.ReadText(device + "/class")).starts_with("0701");
    if (!parallel && !combined) {
      continue;
    }
    std::string driver = BoundDriver(tree, device);
    if (driver == "parport_pc" || driver == "parport_serial") {
      continue;
    }
    cards.push_back({name, id, std::move(driver), combined});
  }
  return cards;
}

}  // namespace portio
