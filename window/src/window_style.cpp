#include "window_style.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace window {
namespace {

// How far the caption stands in from the frame's left edge, and the gap it
// leaves in the line on either side of its text.
constexpr int kCaptionIndent = 6;
constexpr int kCaptionGap = 2;

// The colour inside a frame's line.
QColor FrameFill(const QPalette& palette) {
  return palette.window().color().darker(102);
}

// A check box directly inside a frame drawn by this style.
bool IsBoxInFrame(const QWidget* widget) {
  const auto* group_box =
      widget == nullptr ? nullptr : qobject_cast<const QGroupBox*>(widget->parentWidget());
  return qobject_cast<const QCheckBox*>(widget) != nullptr && group_box != nullptr &&
         !group_box->isCheckable();
}

}  // namespace

WindowStyle::WindowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void WindowStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (IsBoxInFrame(widget)) {
    // drawControl fills the whole box, so Qt paints nothing beneath it.
    widget->setAttribute(Qt::WA_OpaquePaintEvent, true);
  }
}

void WindowStyle::unpolish(QWidget* widget) {
  if (IsBoxInFrame(widget)) {
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
  }
  QProxyStyle::unpolish(widget);
}

void WindowStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  if (element == CE_CheckBox && IsBoxInFrame(widget)) {
    painter->fillRect(option->rect, FrameFill(option->palette));
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QRect WindowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                  SubControl sub_control, const QWidget* widget) const {
  QRect rect = QProxyStyle::subControlRect(control, option, sub_control, widget);
  if (control != CC_GroupBox) {
    return rect;
  }
  const QRect fusion_label =
      QProxyStyle::subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
  switch (sub_control) {
    case SC_GroupBoxLabel:
      rect.translate(kCaptionIndent + kCaptionGap, 0);
      break;
    case SC_GroupBoxFrame:
      rect.setTop(fusion_label.center().y());
      break;
    default:
      break;
  }
  return rect;
}

void WindowStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
  const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  const auto* group_box = qobject_cast<const QGroupBox*>(widget);
  // A frame with a check box in its caption is Fusion's own.
  if (control != CC_GroupBox || group == nullptr || group_box == nullptr ||
      group_box->isCheckable()) {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    return;
  }
  const QRect label = subControlRect(CC_GroupBox, option, SC_GroupBoxLabel, widget);
  if (group->subControls & SC_GroupBoxFrame) {
    // Fusion's own frame primitive puts its line below the caption; this one
    // is drawn in Fusion's colours, with the line open where the caption stands.
    const QRect frame = subControlRect(CC_GroupBox, option, SC_GroupBoxFrame, widget);
    const QColor window_colour = group->palette.window().color();
    const QRectF outline = QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->setBrush(FrameFill(group->palette));
    painter->drawRoundedRect(outline, 2.0, 2.0);
    if (!group->text.isEmpty()) {
      QRegion around(frame);
      around -= label.adjusted(-kCaptionGap, 0, kCaptionGap, 0);
      painter->setClipRegion(around);
    }
    painter->setPen(window_colour.darker(125));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(outline, 2.0, 2.0);
    painter->restore();
  }
  if ((group->subControls & SC_GroupBoxLabel) && !group->text.isEmpty()) {
    proxy()->drawItemText(
        painter, label,
        static_cast<int>(group->textAlignment) | Qt::TextShowMnemonic | Qt::AlignVCenter,
        group->palette, (group->state & State_Enabled) != 0, group->text, QPalette::WindowText);
  }
}

}  // namespace window
