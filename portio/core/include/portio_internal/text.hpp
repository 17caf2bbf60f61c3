#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the port library and the programs built on it, so
// that every message spells numbers and lists the same way.
namespace portio {

enum class HexLetters { kLower, kUpper };

// "0x" and at least `digits` hex digits: FormatHex(0x378, 3) is "0x378",
// FormatHex(8, 2) is "0x08", FormatHex(0x3bc, 3, HexLetters::kUpper) "0x3BC".
std::string FormatHex(unsigned value, int digits, HexLetters letters = HexLetters::kLower);

// "a", "a and b", "a, b and c"; `last` goes before the last item, the
// translated " and " where none is given.
std::string JoinList(const std::vector<std::string>& items, std::string_view last = {});

// The whole text as a number in the base, or nothing: no sign, prefix or
// blank is taken, nor a number past 64 bits. ParseUnsigned("378", 16) is 0x378.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text, int base = 10);

// The text without the spaces, tabs and line ends at either end.
std::string_view Trim(std::string_view text);

// Calls visit with each line of the text, without its line end: a last line
// without one is a line, the end after a last line end is none.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    visit(text.substr(0, end));
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
}

}  // namespace portio
