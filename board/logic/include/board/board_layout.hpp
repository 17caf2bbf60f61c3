#pragma once

#include "board/port_lines.hpp"

// Where everything sits in the board's window, in pixels of its client area.
// The layout is fixed, like the panel's, so the board always looks the same
// beside it.
namespace board::layout {

struct Rect {
  int x;
  int y;
  int width;
  int height;
  constexpr int CenterX() const { return x + width / 2; }
  constexpr int CenterY() const { return y + height / 2; }
};

inline constexpr int kWindowWidth = 420;
inline constexpr int kWindowHeight = 396;
// Beside the panel, which sits at (76, 101) and is 249 pixels wide.
inline constexpr int kDefaultLeft = 420;
inline constexpr int kDefaultTop = 101;

inline constexpr Rect kBaseLabel{12, 14, 64, 22};
inline constexpr Rect kBaseChooser{80, 12, 100, 26};

inline constexpr Rect kDataFrame{8, 46, 404, 104};
// The LEDs run from D7 on the left to D0 on the right, so the row reads as
// the binary number on the data lines.
constexpr int DataColumnLeft(int line) {
  return 22 + 48 * (7 - line);
}
constexpr Rect DataLineName(int line) {
  return {DataColumnLeft(line), 66, 44, 16};
}
constexpr Rect Led(int line) {
  return {DataColumnLeft(line) + 10, 86, 24, 24};
}
constexpr Rect DataLinePinLabel(int line) {
  return {DataColumnLeft(line), 114, 44, 16};
}

inline constexpr Rect kStatusFrame{8, 156, 404, 176};
constexpr Rect Switch(StatusInput input) {
  return {22, 180 + 24 * static_cast<int>(input), 384, 22};
}
inline constexpr Rect kLoopback{22, 304, 384, 22};

constexpr Rect RegisterValue(int offset) {
  return {12 + 136 * offset, 340, 132, 22};
}
inline constexpr Rect kFileLabel{12, 366, 396, 20};

}  // namespace board::layout
