/*
 * Splits a window position at its first comma and puts both halves through the same strict number
 * check.
 */
#include "board/command_line.hpp"

#include <charconv>

namespace board {
namespace {

constexpr int kLargestCoordinate = 100000;

std::optional<int> ParseCoordinate(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars skips no blanks, and stopping before the end means something was left over, so
  // "420, 101" and "1,2,3" both fail.
  if (text.empty() || error != std::errc() || stop != end || value < 0 ||
      value > kLargestCoordinate) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<WindowPosition> ParseWindowPosition(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const auto left = ParseCoordinate(text.substr(0, comma));
  const auto top = ParseCoordinate(text.substr(comma + 1));
  if (!left || !top) {
    return std::nullopt;
  }
  return WindowPosition{*left, *top};
}

}  // namespace board
