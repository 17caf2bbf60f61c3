// Prints where Form1's controls sit, in pixels, for the end-to-end scripts:
//   form1_points form              X Y WIDTH HEIGHT of the client area on the screen
//   form1_points check1|check2 N   X Y of box N's indicator, in the client area
//   form1_points command N|combo1  X Y of the control's middle, in the client area
#include <QRect>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "window/form1_layout.hpp"

namespace {

using window::layout::ToPixels;

int PrintMiddle(const QRect& rect) {
  std::printf("%d %d\n", rect.center().x(), rect.center().y());
  return 0;
}

// Check boxes react on their indicator at the left whatever their caption.
int PrintIndicator(const QRect& box, window::layout::Twips frame) {
  const QRect in_client_area = box.translated(ToPixels(frame).topLeft());
  std::printf("%d %d\n", in_client_area.x() + 8, in_client_area.center().y());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  namespace layout = window::layout;
  const std::string what = argc > 1 ? argv[1] : "";
  const long number = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
  if (what == "form" && argc == 2) {
    const QRect form = ToPixels(layout::kForm1);
    std::printf("%d %d %d %d\n", form.x(), form.y(), form.width(), form.height());
    return 0;
  }
  if (what == "check1" && number >= 0 && number < 8) {
    return PrintIndicator(ToPixels(layout::Check1(static_cast<std::size_t>(number))),
                          layout::kFrame1);
  }
  if (what == "check2" && number >= 0 && number < 4) {
    return PrintIndicator(ToPixels(layout::Check2(static_cast<std::size_t>(number))),
                          layout::kFrame2);
  }
  if (what == "combo1" && argc == 2) return PrintMiddle(ToPixels(layout::kCombo1));
  if (what == "command" && number >= 1 && number <= 3) {
    const layout::Twips commands[] = {layout::kCommand1, layout::kCommand2, layout::kCommand3};
    return PrintMiddle(ToPixels(commands[number - 1]));
  }
  std::fputs("usage: form1_points form | check1 N | check2 N | command N | combo1\n", stderr);
  return 2;
}
