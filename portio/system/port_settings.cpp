/*
 * Reads the two kinds of settings that change how a base address is treated: a device node mapped
 * to it, and the permission to go ahead with direct I/O there. Both take the environment as a
 * function, and treat unset or empty values as no setting. A value that cannot be used throws a
 * PortError carrying the variable's name and its full text.
 */
#include "port_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "portio_internal/file_failures.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"

namespace portio {
namespace {

// Compares spellings, not numbers: 0X378 is found, but 888 is not, although it is the same
// address. The result is an index into kConventionalBases and so also into ForcedBases.
std::optional<std::size_t> ConventionalPortOf(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::size_t port = 0; port < kConventionalBases.size(); ++port) {
    if (lower == FormatAddress(kConventionalBases[port])) {
      return port;
    }
  }
  return std::nullopt;
}

}  // namespace

const char* ProcessEnvironment(const char* name) {
  return std::getenv(name);
}

std::string MappingSettingName(std::uint16_t base) {
  return "PORTIO_PORT_" + FormatAddress(base);
}

std::optional<std::string> MappedDeviceNode(std::uint16_t base,
                                            const EnvironmentLookup& environment) {
  std::string name = MappingSettingName(base);
  const char* value = environment(name.c_str());
  // An empty value counts as unset, so the spelling with upper-case digits is tried next. When
  // both are set, the first spelling wins. The name is replaced along with the value, so that an
  // error names the variable that was really read.
  if (value == nullptr || *value == 0) {
    name = "PORTIO_PORT_" + FormatHex(base, 3, HexLetters::kUpper);
    value = environment(name.c_str());
  }
  if (value == nullptr || *value == 0) {
    return std::nullopt;
  }
  if (*value != '/') {
    throw PortError(file_failures::MappingNotADevice(name, value), ErrorKind::kSetting, 0,
                    ErrorFacts{.setting = name, .value = value});
  }
  return std::string(value);
}

ForcedBases DirectForcedBases(const EnvironmentLookup& environment) {
  ForcedBases forced{};
  const char* value = environment(kDirectForceSetting);
  if (value == nullptr) {
    return forced;
  }
  std::string_view rest = value;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view item = Trim(rest.substr(0, comma));
    // Empty items are passed over, so "0x378,,0x278," sets two flags. A repeated address just sets
    // its flag again.
    if (!item.empty()) {
      const auto port = ConventionalPortOf(item);
      if (!port) {
        throw PortError(file_failures::ForcedBaseUnknown(kDirectForceSetting, value, item),
                        ErrorKind::kSetting, 0,
                        ErrorFacts{.setting = kDirectForceSetting, .value = value});
      }
      forced[*port] = true;
    }
    // Must come before the prefix is removed: npos + 1 wraps to 0, nothing would be cut off and
    // the loop would not end.
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return forced;
}

}  // namespace portio
