// Prints where a control of the board's window sits, as "X Y" of its
// middle in the window's client area, for the end-to-end scripts:
//   board_points led LINE | switch PIN | loopback
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board_layout.hpp"
#include "board/port_lines.hpp"

namespace {

int Print(const board::layout::Rect& rect) {
  std::printf("%d %d\n", rect.CenterX(), rect.CenterY());
  return 0;
}

// Check boxes react on their indicator at the left whatever their caption.
int PrintIndicator(const board::layout::Rect& rect) {
  std::printf("%d %d\n", rect.x + 8, rect.CenterY());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "led" && argc == 3) {
    const int line = std::atoi(argv[2]);
    if (line >= 0 && line < 8) return Print(board::layout::Led(line));
  }
  if (what == "switch" && argc == 3) {
    const int pin = std::atoi(argv[2]);
    for (const board::StatusInputWiring& wiring : board::kStatusInputs) {
      if (wiring.pin == pin) return PrintIndicator(board::layout::Switch(wiring.input));
    }
  }
  if (what == "loopback" && argc == 2) return PrintIndicator(board::layout::kLoopback);
  std::fputs("usage: board_points led LINE | switch PIN | loopback\n", stderr);
  return 2;
}
