// lptpanel: the window Form1 over the port library. It takes no command line
// of its own (Qt's options apply) and touches the port only when the user
// asks: the port library is loaded at the first write or read.
#include <QApplication>
#include <optional>

#include "external/port_library.hpp"
#include "external/system_port_access.hpp"
#include "startup/standard_streams.hpp"
#include "window/application.hpp"
#include "window/form1.hpp"
#include "window/no_display.hpp"
#include "window/program_end.hpp"

int main(int argc, char* argv[]) {
  if (!startup::EnsureStandardStreams()) {
    return 1;
  }
  // The desktop entry the desktop shows this window under (its icon, on Wayland).
  QApplication::setDesktopFileName(QStringLiteral(LPT_APP_ID));
  std::optional<QApplication> application;
  {
    const window::EndIfNoDisplay no_display("lptpanel");
    application.emplace(argc, argv);
  }
  window::SetUpApplication(*application);

  external::PortLibrary port_library;
  external::SystemPortAccess port_access(port_library);
  window::Form1 form1(port_access, window::EndProcess);
  form1.show();
  return QApplication::exec();
}
