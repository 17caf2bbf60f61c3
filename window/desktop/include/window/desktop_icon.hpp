#pragma once

#include <QIcon>

namespace window {

// The programs' icon from the desktop's icon theme, by the name it is
// installed under (the panel's application id), for the windows to show
// themselves: a window manager that does not match windows to desktop
// entries takes the icon from the window. A null icon where it is not installed.
QIcon DesktopIcon();

}  // namespace window
