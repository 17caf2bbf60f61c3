#pragma once

namespace window {

// Held around the construction of a windowed program's QApplication. When Qt
// cannot start its windowing platform (no display, a display that does not
// answer, a platform that is not installed) it ends the program with a fatal
// error that blames the installation, and SIGABRT. While this object lives,
// that error ends the program instead with status 1 and, on standard error,
// a message in Spanish that names the cause and the fix. Qt's other messages
// meanwhile are held back: passed on when the object goes, dropped with the
// failure, whose message says it all.
class EndIfNoDisplay {
 public:
  // program: the name the message starts with ("lptpanel").
  explicit EndIfNoDisplay(const char* program);
  EndIfNoDisplay(const EndIfNoDisplay&) = delete;
  EndIfNoDisplay& operator=(const EndIfNoDisplay&) = delete;
  ~EndIfNoDisplay();
};

}  // namespace window
