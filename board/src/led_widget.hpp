#pragma once

#include <QColor>
#include <QWidget>

namespace board {

// One round LED: bright red when lit, dark when not. Its "lit" property
// tells what it shows.
class LedWidget : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool lit READ IsLit)

 public:
  static inline const QColor kLitColor{235, 30, 30};
  static inline const QColor kDarkColor{70, 35, 35};

  explicit LedWidget(QWidget* parent = nullptr);

  bool IsLit() const { return lit_; }
  void SetLit(bool lit);

 signals:
  // A click on the LED, for the lines the board drives.
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool lit_ = false;
};

}  // namespace board
