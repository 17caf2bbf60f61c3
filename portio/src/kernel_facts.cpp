/*
 * Answers questions about modules, port modes, lockdown and the raw-I/O capability by reading
 * /proc and /sys under the paths that SystemTree gives. A file that cannot be read counts as empty
 * text, so the answer is then an empty list, an empty string or false, not an error.
 */
#include "kernel_facts.hpp"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <iterator>

namespace portio {
namespace {

constexpr int kCapSysRawio = 17;

std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

bool ModuleLoaded(const SystemTree& tree, std::string_view module) {
  return Exists(tree.Path("/sys/module/" + std::string(module)));
}

std::vector<std::string> ParportModes(const SystemTree& tree, std::string_view parport_name) {
  std::string text =
      ReadText(tree.Path("/proc/sys/dev/parport/" + std::string(parport_name) + "/modes"));
  std::vector<std::string> modes;
  std::string mode;
  for (const char c : text) {
    if (c == ',' || c == '\n' || c == ' ' || c == '\t') {
      if (!mode.empty()) {
        modes.push_back(std::move(mode));
        // A moved-from string has unspecified contents, so it is cleared before the next mode is
        // collected.
        mode.clear();
      }
    } else {
      mode += c;
    }
  }
  // Keeps a last mode that no separator follows.
  if (!mode.empty()) {
    modes.push_back(std::move(mode));
  }
  return modes;
}

std::string KernelLockdown(const SystemTree& tree) {
  // "none [integrity] confidentiality": the one in brackets is in force.
  const std::string text = ReadText(tree.Path("/sys/kernel/security/lockdown"));
  const auto open = text.find('[');
  const auto close = text.find(']', open);
  if (open == std::string::npos || close == std::string::npos) {
    return "";
  }
  // For the text "none [integrity] confidentiality", open is 5 and close is 15, so 9 characters
  // from position 6 give "integrity".
  return text.substr(open + 1, close - open - 1);
}

bool HasRawIoCapability(const SystemTree& tree) {
  const std::string status = ReadText(tree.Path("/proc/self/status"));
  const auto line = status.find("CapEff:");
  if (line == std::string::npos) {
    return false;
  }
  // Skips the 7 characters of "CapEff:" and the blanks after it, because from_chars accepts no
  // leading whitespace.
  auto first = status.find_first_not_of(" \t", line + 7);
  if (first == std::string::npos) {
    return false;
  }
  unsigned long long capabilities = 0;
  const char* begin = status.data() + first;
  const auto [end, error] = std::from_chars(begin, status.data() + status.size(), capabilities, 16);
  return error == std::errc() && end != begin && ((capabilities >> kCapSysRawio) & 1) != 0;
}

}  // namespace portio
