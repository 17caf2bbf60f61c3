#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording_port_access.hpp"
#include "window/form1.hpp"

namespace lpt_test {

// A Form1 over a recorder, with an end that records the exit status instead
// of ending the process.
struct Form1Fixture {
  RecordingPortAccess port;
  std::vector<int> ends;
  window::Form1 form{port, [this](int status) { ends.push_back(status); }};

  template <typename Widget = QWidget>
  Widget* Find(const QString& name) {
    auto* widget = form.findChild<Widget*>(name);
    if (widget == nullptr) {
      throw std::runtime_error("no control named " + name.toStdString());
    }
    return widget;
  }
  QCheckBox* Check1(int index) { return Find<QCheckBox>(QStringLiteral("Check1(%1)").arg(index)); }
  QCheckBox* Check2(int index) { return Find<QCheckBox>(QStringLiteral("Check2(%1)").arg(index)); }
  QComboBox* Combo1() { return Find<QComboBox>(QStringLiteral("Combo1")); }
  QPushButton* Command(int number) {
    return Find<QPushButton>(QStringLiteral("Command%1").arg(number));
  }

  // Shows the window and makes it the active one, as the program does.
  bool ShowActive() {
    form.show();
    form.activateWindow();
    return QTest::qWaitForWindowActive(&form);
  }

  // The byte the eight output boxes show.
  int OutputBoxesByte() {
    int value = 0;
    for (int index = 0; index < 8; ++index) {
      value |= Check1(index)->isChecked() ? 1 << index : 0;
    }
    return value;
  }
};

// Puts a left click on the middle of `widget` at the end of Qt's event
// queue, to be taken when the event loop next runs.
inline void PostClick(QWidget* widget) {
  const QPoint centre = widget->rect().center();
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonPress, centre, widget->mapToGlobal(centre),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(
      widget, new QMouseEvent(QEvent::MouseButtonRelease, centre, widget->mapToGlobal(centre),
                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// Watches for the message box that reports a failure, notes what it says and
// closes it with its button, as a user would.
class MessageBoxCloser {
 public:
  MessageBoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { CloseIfShown(); });
    timer_.start();
  }

  int Shown() const { return shown_; }
  QString title, text, informative_text, button_text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;

 private:
  void CloseIfShown() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
      return;
    }
    ++shown_;
    title = box->windowTitle();
    text = box->text();
    informative_text = box->informativeText();
    icon = box->icon();
    const auto buttons = box->buttons();
    if (buttons.size() == 1) {
      button_text = buttons.front()->text();
      QTest::mouseClick(buttons.front(), Qt::LeftButton);
    } else {
      box->reject();
    }
  }

  QTimer timer_;
  int shown_ = 0;
};

}  // namespace lpt_test
