// The yardstick for lptpanel's start: a bare Qt 6 window of Form1's size, at
// Form1's place, with nothing in it. Built a second time as
// bare_text_window, it shows one line of text: the part of a start that is
// Qt's font system (fontconfig, the first font face), which a window without
// text never pays.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "window/application.hpp"
#include "window/form1_layout.hpp"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  window::SetUpApplication(application);
  QWidget bare;
  bare.setWindowTitle(QStringLiteral("Bare"));
  const QRect client_area = window::layout::ToPixels(window::layout::kForm1);
  bare.setGeometry(client_area);
  bare.setFixedSize(client_area.size());
#ifdef LPT_BARE_WINDOW_WITH_TEXT
  QLabel text(QStringLiteral("Form1"), &bare);
  text.move(16, 16);
#endif
  bare.show();
  return QApplication::exec();
}
