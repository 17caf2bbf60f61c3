#include "window/application.hpp"

#include <QApplication>

#include "window_style.hpp"

namespace window {

void SetUpApplication(QApplication& /*application*/) {
  // The application takes the style and keeps it until it ends.
  QApplication::setStyle(new WindowStyle);
}

}  // namespace window
