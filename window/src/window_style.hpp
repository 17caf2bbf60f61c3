#pragma once

#include <QProxyStyle>

namespace window {

// Fusion, with two changes. A frame's caption sits on the frame's top line, a
// little in from the corner, as classic group frames draw it, so that the
// frame's first box, 16 pixels down, sits well inside the line. And a check
// box in a frame paints its own background, in the frame's colour: a change
// of the box then repaints the box alone, not the frame and the window
// beneath it, which cost more than the box itself.
class WindowStyle final : public QProxyStyle {
 public:
  WindowStyle();

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub_control, const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;

  // Without these the two polish overloads above would hide Fusion's others.
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;
};

}  // namespace window
