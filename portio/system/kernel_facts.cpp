/*
 * Reads what the kernel reports about a port's interrupt, modes, modules, lockdown and
 * capabilities, with SystemTree doing the file access. Each function parses one small text and
 * keeps nothing between calls. Text that lacks the expected field gives an empty or false answer
 * instead of an exception.
 */
#include "kernel_facts.hpp"

#include <charconv>
#include <exception>

namespace portio {
namespace {

constexpr int kCapSysRawio = 17;

}  // namespace

std::optional<int> ParportIrq(const SystemTree& tree, std::string_view parport_name) {
  const std::string text =
      tree.ReadText("/proc/sys/dev/parport/" + std::string(parport_name) + "/irq");
  if (text.empty()) {
    return std::nullopt;
  }
  try {
    // stoi stops at the first character that is not a digit, so "7\n" gives 7 and "-1\n" gives -1.
    // It throws on text without a number or one too large for int, which counts as not known.
    return std::stoi(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool ModuleLoaded(const SystemTree& tree, std::string_view module) {
  return tree.Exists("/sys/module/" + std::string(module));
}

std::vector<std::string> ParportModes(const SystemTree& tree, std::string_view parport_name) {
  const std::string text =
      tree.ReadText("/proc/sys/dev/parport/" + std::string(parport_name) + "/modes");
  std::vector<std::string> modes;
  std::string mode;
  for (const char c : text) {
    if (c == ',' || c == '\n' || c == ' ' || c == '\t') {
      // Separators in a row, or one at the start, add no empty mode: "PCSPP,TRISTATE\n" gives
      // exactly two.
      if (!mode.empty()) {
        modes.push_back(std::move(mode));
        mode.clear();
      }
    } else {
      mode += c;
    }
  }
  if (!mode.empty()) {
    modes.push_back(std::move(mode));
  }
  return modes;
}

std::string KernelLockdown(const SystemTree& tree) {
  // "none [integrity] confidentiality": the one in brackets is in force.
  const std::string text = tree.ReadText("/sys/kernel/security/lockdown");
  const auto open = text.find('[');
  const auto close = text.find(']', open);
  if (open == std::string::npos || close == std::string::npos) {
    return "";
  }
  // Takes what lies between the brackets, without them: "[none] integrity" has open 0 and close 5,
  // so 4 characters from position 1 give "none".
  return text.substr(open + 1, close - open - 1);
}

bool LockdownRefusesPortIo(std::string_view lockdown) {
  // An empty string, meaning no lockdown was found, is not a refusal.
  return lockdown == "integrity" || lockdown == "confidentiality";
}

bool HasRawIoCapability(const SystemTree& tree) {
  const std::string status = tree.ReadText("/proc/self/status");
  const auto line = status.find("CapEff:");
  if (line == std::string::npos) {
    return false;
  }
  auto first = status.find_first_not_of(" \t", line + 7);
  if (first == std::string::npos) {
    return false;
  }
  unsigned long long capabilities = 0;
  const char* begin = status.data() + first;
  const auto [end, error] = std::from_chars(begin, status.data() + status.size(), capabilities, 16);
  // The mask is hexadecimal with one bit per capability: 0000000000020000 shifted right by 17
  // leaves 1, so the capability is held. A mask that does not parse counts as not held.
  return error == std::errc() && end != begin && ((capabilities >> kCapSysRawio) & 1) != 0;
}

}  // namespace portio
