/*
 * Paints a coloured disc and reports mouse presses, without changing its own state on a click.
 */
#include "led_widget.hpp"

#include <QPainter>

namespace board {

LedWidget::LedWidget(QWidget* parent) : QWidget(parent) {}

void LedWidget::SetLit(bool lit) {
  if (lit != lit_) {
    lit_ = lit;
    update();
  }
}

void LedWidget::mousePressEvent(QMouseEvent* /*event*/) {
  emit Clicked();
}

void LedWidget::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(30, 30, 30), 1.5));
  painter.setBrush(lit_ ? kLitColor : kDarkColor);
  // The inset keeps the outer half of the outline inside the widget.
  painter.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
}

}  // namespace board
