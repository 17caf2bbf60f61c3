#pragma once

class QApplication;

namespace window {

// What the program sets on its QApplication before creating Form1: the
// window's style, Fusion (whose metrics the layout and font are chosen for,
// whatever the desktop's default style) with the frames' captions on their
// top line.
void SetUpApplication(QApplication& application);

}  // namespace window
