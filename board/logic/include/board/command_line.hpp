#pragma once

#include <optional>
#include <string_view>

namespace board {

struct WindowPosition {
  int left = 0;
  int top = 0;
  friend bool operator==(const WindowPosition&, const WindowPosition&) = default;
};

// "X,Y" in screen pixels, both from 0 to 100000; nothing else is accepted.
std::optional<WindowPosition> ParseWindowPosition(std::string_view text);

}  // namespace board
