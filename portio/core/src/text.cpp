/*
 * Small helpers that format and parse text and share no state; only JoinList consults the
 * translations, for its default last separator.
 */
#include "portio_internal/text.hpp"

#include <charconv>
#include <cstdio>

#include "portio_internal/translation.hpp"

namespace portio {

std::string FormatHex(unsigned value, int digits, HexLetters letters) {
  char text[16];
  // The digits are a minimum width, filled with zeros: 5 with 2 digits gives "0x05", while 0x378
  // with 2 still gives "0x378".
  std::snprintf(text, sizeof text, letters == HexLetters::kUpper ? "0x%0*X" : "0x%0*x", digits,
                value);
  return text;
}

std::string JoinList(const std::vector<std::string>& items, std::string_view last) {
  if (last.empty()) {
    // TRANSLATORS: what goes before the last item of a list, "a, b and c".
    last = Tr(" and ");
  }
  std::string list;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) {
      list += index + 1 == items.size() ? last : std::string_view(", ");
    }
    list += items[index];
  }
  return list;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view text, int base) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // from_chars stops at the first character that is no digit, so "12x" parses as 12 and is refused
  // by stop != end.
  if (text.empty() || error != std::errc() || stop != end) {
    return std::nullopt;
  }
  return value;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) {
    return {};
  }
  // For " ab " first is 1 and the last non-blank is 2: length 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

}  // namespace portio
