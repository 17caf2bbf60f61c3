/*
 * Fills the marks of a sentence in one pass from left to right, copying the text between them.
 * Inserted values are not scanned again, so a percent sign inside a value stays as it is.
 */
#include "l10n/format.hpp"

#include <cstddef>
#include <vector>

namespace l10n {

std::string Format(std::string_view format, std::initializer_list<std::string_view> values) {
  const std::vector<std::string_view> all(values);
  std::string text;
  text.reserve(format.size() + 32);
  std::size_t next = 0;
  std::size_t at = 0;
  while (at < format.size()) {
    const std::size_t mark = format.find('%', at);
    // When no mark is left, the count is clipped to the end and the whole tail is copied.
    text.append(format.substr(at, mark - at));
    if (mark == std::string_view::npos) {
      break;
    }
    const std::string_view rest = format.substr(mark + 1);
    if (rest.starts_with('%')) {
      text.push_back('%');
      at = mark + 2;
      continue;
    }
    if (rest.starts_with('s')) {
      text.append(next < all.size() ? all[next++] : std::string_view("%s"));
      at = mark + 2;
      continue;
    }
    // "%N$s": the N-th value, counted from 1.
    std::size_t digits = 0;
    // At most three digits are read, so position stays below 1000 and cannot overflow.
    std::size_t position = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 3) {
      position = position * 10 + static_cast<std::size_t>(rest[digits] - '0');
      ++digits;
    }
    if (digits > 0 && rest.substr(digits).starts_with("$s") && position >= 1 &&
        position <= all.size()) {
      text.append(all[position - 1]);
      // For "%2$s" digits is 1, so at lands 4 past the mark; next does not move.
      at = mark + 1 + digits + 2;
      continue;
    }
    text.push_back('%');
    at = mark + 1;
  }
  return text;
}

}  // namespace l10n
