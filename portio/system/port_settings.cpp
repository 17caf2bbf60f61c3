#include "port_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "portio_internal/port_error.hpp"
#include "portio_internal/text.hpp"
#include "portio_internal/translation.hpp"

namespace portio {
namespace {

std::string ListOfBases() {
  std::vector<std::string> bases;
  for (const std::uint16_t base : kConventionalBases) {
    bases.push_back(FormatAddress(base));
  }
  return JoinList(bases, ", ");
}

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
  if (value == nullptr || *value == 0) {
    name = "PORTIO_PORT_" + FormatHex(base, 3, HexLetters::kUpper);
    value = environment(name.c_str());
  }
  if (value == nullptr || *value == 0) {
    return std::nullopt;
  }
  if (*value != '/') {
    throw PortError(Format(Tr("%1$s=«%2$s» is no device: give the full path of its node, for "
                              "example %1$s=/dev/parport2 (/proc/sys/dev/parport/ lists the "
                              "ports there are)."),
                           {name, value}),
                    ErrorKind::kSetting, 0, ErrorFacts{.setting = name, .value = value});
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
    if (!item.empty()) {
      const auto port = ConventionalPortOf(item);
      if (!port) {
        throw PortError(Format(Tr("%1$s=«%2$s»: «%3$s» is none of the program's base addresses. "
                                  "Give one or more, separated by commas, of %4$s; for example "
                                  "%1$s=0x3bc."),
                               {kDirectForceSetting, value, item, ListOfBases()}),
                        ErrorKind::kSetting, 0,
                        ErrorFacts{.setting = kDirectForceSetting, .value = value});
      }
      forced[*port] = true;
    }
    if (comma == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(comma + 1);
  }
  return forced;
}

}  // namespace portio
