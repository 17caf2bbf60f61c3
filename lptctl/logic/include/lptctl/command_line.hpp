#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "lptctl/invocation.hpp"

namespace lptctl {

// The whole command line (without the program's name), read through the
// table of options (options.hpp). Throws UsageError.
Invocation ParseCommandLine(const std::vector<std::string_view>& arguments);

// The values of the command line and of set -, each with its own message.
// A byte: 0..255, decimal (90, and 010 is ten), hexadecimal (0x5a) or
// binary (0b01011010).
std::optional<std::uint8_t> ParseByte(std::string_view text);
// Throws UsageError naming what: "el valor" and the like.
std::uint8_t ByteOrThrow(std::string_view text, std::string_view what);
// A duration with its unit, a fraction allowed: 500us, 1.5ms, 0.5s; at most
// 24 hours. Throws UsageError naming the option.
Duration ParseDuration(std::string_view text, std::string_view option);

}  // namespace lptctl
