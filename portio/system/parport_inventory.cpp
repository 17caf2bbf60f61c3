/*
 * Finds the machine's parallel ports by reading text under /proc and /sys through a SystemTree.
 * Small parsers turn file contents into base addresses and IoRanges; ListParports and
 * ListedParallelRanges collect them, and ListKnownPorts merges the two. Other functions tell who
 * holds a port, which configuration files load a module and which device nodes exist. Entries that
 * do not parse are skipped without an error, and nothing is cached, so each call reads the files
 * anew.
 */
#include "parport_inventory.hpp"

#include <algorithm>
#include <cctype>

#include "portio_internal/text.hpp"

namespace portio {
namespace {

std::optional<IoRange> ParseHexRange(std::string_view first, std::string_view last) {
  const auto low = ParseUnsigned(first, 16);
  const auto high = ParseUnsigned(last, 16);
  // Both ends must fit in 16 bits, or the casts below would cut them to a different address. A
  // reversed range is refused too.
  if (!low || !high || *low > 0xFFFF || *high > 0xFFFF || *low > *high) {
    return std::nullopt;
  }
  return IoRange{static_cast<std::uint16_t>(*low), static_cast<std::uint16_t>(*high)};
}

// For the PnP resource text, whose addresses carry the prefix; those in /proc/ioports do not.
std::string_view WithoutHexPrefix(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  return text;
}

// Directory entries whose names start with a prefix, sorted by name.
std::vector<std::string> EntryNames(const SystemTree& tree, std::string_view directory,
                                    std::string_view prefix) {
  std::vector<std::string> names = tree.EntryNames(directory);
  std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
  // "parport10" after "parport9": by length, then by name.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

}  // namespace

std::optional<std::uint16_t> ParseBaseAddr(std::string_view text) {
  text = Trim(text);
  // Only the first field counts: from "888\t1912" just "888" is parsed. With no blank,
  // find_first_of gives npos and the whole text is taken.
  const auto value = ParseUnsigned(text.substr(0, text.find_first_of(" \t")));
  // Zero is refused as a base, as is a value that does not fit in 16 bits.
  if (!value || *value == 0 || *value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*value);
}

// The text may hold several ids, one a line, and one match is enough. The whole line must match,
// in either case: "pnp0400" does, "PNP04001" does not.
bool IsParallelPortPnpId(std::string_view ids) {
  bool found = false;
  ForEachLine(ids, [&](std::string_view line) {
    std::string id(Trim(line));
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    found = found || id == "PNP0400" || id == "PNP0401";
  });
  return found;
}

// Keeps the enabled I/O ranges and passes over other resource lines: "io 0x378-0x37f" gives 0x378
// to 0x37F, while "irq 7" gives nothing.
std::vector<IoRange> ParsePnpIoRanges(std::string_view resources) {
  std::vector<IoRange> ranges;
  ForEachLine(resources, [&](std::string_view line) {
    line = Trim(line);
    if (!line.starts_with("io ")) {
      return;
    }
    line.remove_prefix(3);
    line = Trim(line);
    const auto dash = line.find('-');
    if (dash == std::string_view::npos) {
      return;  // "io disabled"
    }
    const auto end = line.find_first_of(" \t", dash);
    // A range can be listed yet switched off, as in "io 0x378-0x37f disabled".
    if (end != std::string_view::npos && Trim(line.substr(end)) == "disabled") {
      return;
    }
    // When nothing follows the range, end is npos and the count stays huge after the subtraction,
    // so substr takes the rest of the line.
    if (auto range = ParseHexRange(WithoutHexPrefix(line.substr(0, dash)),
                                   WithoutHexPrefix(line.substr(dash + 1, end - dash - 1)))) {
      ranges.push_back(*range);
    }
  });
  return ranges;
}

// Picks the lines whose owner starts with "parport": "0378-037a : parport0" gives 0x378 to 0x37A.
// Nested entries are indented, hence the Trim of the span.
std::vector<IoRange> ParseIoportsParallelRanges(std::string_view ioports) {
  std::vector<IoRange> ranges;
  ForEachLine(ioports, [&](std::string_view line) {
    const auto colon = line.find(" : ");
    if (colon == std::string_view::npos || !Trim(line.substr(colon + 3)).starts_with("parport")) {
      return;
    }
    const std::string_view span = Trim(line.substr(0, colon));
    const auto dash = span.find('-');
    if (dash == std::string_view::npos) {
      return;
    }
    // Without the right to see addresses, the kernel shows them as zero.
    if (auto range = ParseHexRange(span.substr(0, dash), span.substr(dash + 1));
        range && range->last != 0) {
      ranges.push_back(*range);
    }
  });
  return ranges;
}

std::optional<std::uint16_t> ReadParportBase(const SystemTree& tree, std::string_view name) {
  // The name becomes part of a path, so a slash is refused to keep the read inside the parport
  // directory.
  if (!name.starts_with("parport") || name.find('/') != std::string_view::npos) {
    return std::nullopt;
  }
  return ParseBaseAddr(tree.ReadText("/proc/sys/dev/parport/" + std::string(name) + "/base-addr"));
}

std::vector<ParportEntry> ListParports(const SystemTree& tree) {
  std::vector<ParportEntry> ports;
  for (const std::string& name : EntryNames(tree, "/proc/sys/dev/parport", "parport")) {
    const auto base = ReadParportBase(tree, name);
    // A port without a usable base is left out, so entries in the result have a base other than
    // zero.
    if (base) {
      ports.push_back({name, *base, "/dev/" + name});
    }
  }
  return ports;
}

namespace {

// Returns a copy of the first match, so the result does not depend on the vector staying alive.
// With duplicates, the earlier entry wins.
template <typename Matches>
std::optional<ParportEntry> FindParport(const std::vector<ParportEntry>& ports, Matches matches) {
  const auto found = std::find_if(ports.begin(), ports.end(), matches);
  if (found == ports.end()) {
    return std::nullopt;
  }
  return *found;
}

}  // namespace

std::optional<ParportEntry> FindParportByBase(const std::vector<ParportEntry>& ports,
                                              std::uint16_t base) {
  return FindParport(ports, [&](const ParportEntry& port) { return port.base == base; });
}

std::optional<ParportEntry> FindParportByNode(const std::vector<ParportEntry>& ports,
                                              std::string_view node) {
  return FindParport(ports, [&](const ParportEntry& port) { return port.node == node; });
}

// "/dev/parport0" gives "parport0", and a bare "parport0" gives itself. Other nodes, such as
// "/dev/lp0", give an empty string, which ReadParportUse then reports as not known.
std::string ParportNameOfNode(std::string_view node) {
  const auto slash = node.rfind('/');
  const std::string_view name = node.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return name.starts_with("parport") ? std::string(name) : std::string();
}

ParportUse ReadParportUse(const SystemTree& tree, std::string_view parport_name) {
  const std::string devices = "/proc/sys/dev/parport/" + std::string(parport_name) + "/devices";
  ParportUse use;
  // The kernel always has the "active" file: "none", or the holder's name.
  const std::string active(Trim(tree.ReadText(devices + "/active")));
  // Tells "nobody holds it" from "could not find out": "none" is known with no holder, while empty
  // text is not known.
  use.known = !parport_name.empty() && !active.empty();
  if (active != "none") {
    use.active = active;
  }
  // The other entries of the directory are the devices registered on the port, whether or not they
  // hold it now.
  for (std::string& name : EntryNames(tree, devices, "")) {
    if (name != "active") {
      use.registered.push_back(std::move(name));
    }
  }
  return use;
}

std::vector<std::string> FilesLoadingModule(const SystemTree& tree, std::string_view module) {
  std::vector<std::string> files;
  const auto loads = [&](const std::string& file) {
    bool found = false;
    ForEachLine(tree.ReadText(file), [&](std::string_view line) {
      // Drops a comment before comparing; a line without '#' is taken whole.
      line = Trim(line.substr(0, line.find('#')));
      // The name must stand alone or be followed by a blank, so "parport_pc io=0x378" counts for
      // parport_pc but "parport_pc2" does not.
      found = found || line == module || line.starts_with(std::string(module) + " ") ||
              line.starts_with(std::string(module) + "\t");
    });
    if (found) {
      files.push_back(file);
    }
  };
  loads("/etc/modules");
  // systemd-modules-load reads these; a file in /etc hides one of the same
  // name further down the list.
  std::vector<std::string> seen;
  for (const std::string directory :
       {"/etc/modules-load.d", "/run/modules-load.d", "/usr/local/lib/modules-load.d",
        "/usr/lib/modules-load.d", "/lib/modules-load.d"}) {
    for (const std::string& name : EntryNames(tree, directory, "")) {
      if (name.ends_with(".conf") && std::find(seen.begin(), seen.end(), name) == seen.end()) {
        // Marked as seen before the contents are known: a file in /etc that does not load the
        // module still hides its namesake in /usr/lib.
        seen.push_back(name);
        loads(directory + "/" + name);
      }
    }
  }
  return files;
}

// Joins the ranges of PnP parallel-port devices with those held by parport drivers in
// /proc/ioports. A port found in both places appears twice, so callers must accept overlapping
// ranges.
std::vector<IoRange> ListedParallelRanges(const SystemTree& tree) {
  std::vector<IoRange> ranges;
  const std::string pnp = "/sys/bus/pnp/devices/";
  for (const std::string& device : EntryNames(tree, pnp, "")) {
    if (IsParallelPortPnpId(tree.ReadText(pnp + device + "/id"))) {
      for (const IoRange& range : ParsePnpIoRanges(tree.ReadText(pnp + device + "/resources"))) {
        ranges.push_back(range);
      }
    }
  }
  for (const IoRange& range : ParseIoportsParallelRanges(tree.ReadText("/proc/ioports"))) {
    ranges.push_back(range);
  }
  return ranges;
}

// The base need only lie inside a range, not start it. Ranges from /proc/ioports count as well as
// the PnP ones.
bool FirmwareListsParallelPort(const SystemTree& tree, std::uint16_t base) {
  const auto ranges = ListedParallelRanges(tree);
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const IoRange& range) { return range.Contains(base); });
}

std::vector<KnownPort> ListKnownPorts(const SystemTree& tree) {
  std::vector<KnownPort> ports;
  // The kernel's parports go first because they carry a device node; the ranges below then add
  // only what is still missing.
  for (const ParportEntry& port : ListParports(tree)) {
    ports.push_back({port.base, port.node});
  }
  for (const IoRange& range : ListedParallelRanges(tree)) {
    // Looks at the list as it grows, so a range that repeats one just added is dropped as well:
    // once 0x378 is in, 0x378-0x37A adds nothing.
    const bool known = std::any_of(ports.begin(), ports.end(), [&](const KnownPort& port) {
      return range.Contains(port.base);
    });
    if (!known) {
      // An empty node marks a port that is listed but has no parport entry; the start of the range
      // serves as its base.
      ports.push_back({range.first, ""});
    }
  }
  return ports;
}

// Gives full paths, with shorter names first, so "parport9" comes before "parport10".
std::vector<std::string> ListDeviceNodes(const SystemTree& tree, std::string_view directory,
                                         std::string_view prefix) {
  std::vector<std::string> nodes;
  for (const std::string& name : EntryNames(tree, directory, prefix)) {
    nodes.push_back(std::string(directory) + "/" + name);
  }
  return nodes;
}

bool DeviceNodeExists(const SystemTree& tree, const std::string& node) {
  return tree.Exists(node);
}

}  // namespace portio
