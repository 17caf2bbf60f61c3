/*
 * Looks up the themed icon by the string literal LPT_ICON_NAME.
 */
#include "window/desktop_icon.hpp"

namespace window {

QIcon DesktopIcon() {
  return QIcon::fromTheme(QStringLiteral(LPT_ICON_NAME));
}

}  // namespace window
