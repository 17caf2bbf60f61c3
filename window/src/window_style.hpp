#pragma once

#include <QProxyStyle>

namespace window {

// Fusion, with one change: a frame's caption sits on the frame's top line, a
// little in from the corner, as classic group frames draw it, so that the
// frame's first box, 16 pixels down, sits well inside the line.
class WindowStyle final : public QProxyStyle {
 public:
  WindowStyle();

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl sub_control, const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

}  // namespace window
