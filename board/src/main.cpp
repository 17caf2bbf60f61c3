// lptboard: a virtual board on the simulated parallel port, to watch the
// data lines and drive the status inputs of a program that uses the port.
#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>
#include <exception>
#include <optional>

#include "board/board_layout.hpp"
#include "board/command_line.hpp"
#include "board_window.hpp"
#include "portio/port_error.hpp"
#include "portio/sim_port_file.hpp"

namespace {

constexpr int kExitPortUnusable = 1;
constexpr int kExitBadCommandLine = 2;

const char* const kUsage =
    "Uso: lptboard [--position X,Y] [--loopback]\n"
    "Placa virtual sobre el puerto paralelo simulado (archivo PORTIO_SIM_FILE).\n"
    "\n"
    "  --position X,Y, --posicion X,Y\n"
    "                  coloca la ventana en X,Y de la pantalla (por omisión 420,101,\n"
    "                  junto a la ventana de lptpanel)\n"
    "  --loopback, --bucle\n"
    "                  arranca con el conector de prueba puesto\n"
    "  -h, --help, --ayuda\n"
    "                  muestra esta ayuda\n";

void ReportFatal(const QString& message) {
  std::fprintf(stderr, "lptboard: %s\n", message.toLocal8Bit().constData());
  QMessageBox::critical(nullptr, "Placa virtual: error", message);
}

// Qt's own texts (the message boxes' buttons) in Spanish, when installed.
void InstallSpanishQtTexts(QApplication& application, QTranslator& translator) {
  if (translator.load(QLocale(QLocale::Spanish), "qtbase", "_",
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    application.installTranslator(&translator);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The desktop entry the desktop shows this window under (its icon, on Wayland).
  QApplication::setDesktopFileName(QStringLiteral(LPT_APP_ID));
  QApplication application(argc, argv);
  QTranslator qt_texts;
  InstallSpanishQtTexts(application, qt_texts);

  QCommandLineParser parser;
  // English spellings as in lptctl, the Spanish ones kept.
  const QCommandLineOption position_option(QStringList{"position", "posicion"}, "", "X,Y");
  const QCommandLineOption loopback_option(QStringList{"loopback", "bucle"});
  const QCommandLineOption help_option(QStringList{"help", "h", "ayuda"});
  parser.addOptions({position_option, loopback_option, help_option});
  if (!parser.parse(application.arguments()) || !parser.positionalArguments().isEmpty()) {
    const QString problem =
        parser.errorText().isEmpty()
            ? "argumentos de más: «" + parser.positionalArguments().join(" ") + "»"
            : parser.errorText();
    std::fprintf(stderr, "lptboard: %s\n%s", problem.toLocal8Bit().constData(), kUsage);
    return kExitBadCommandLine;
  }
  if (parser.isSet(help_option)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  board::WindowPosition position{board::layout::kDefaultLeft, board::layout::kDefaultTop};
  if (parser.isSet(position_option)) {
    const std::optional<board::WindowPosition> parsed =
        board::ParseWindowPosition(parser.value(position_option).toStdString());
    if (!parsed) {
      std::fprintf(stderr,
                   "lptboard: --position espera dos números separados por una coma, como "
                   "420,101; se recibió «%s».\n",
                   parser.value(position_option).toLocal8Bit().constData());
      return kExitBadCommandLine;
    }
    position = *parsed;
  }

  std::optional<portio::SimPortFile> port;
  try {
    port.emplace(portio::SimPortFile::Open(portio::SimPortFile::ConfiguredPath()));
  } catch (const std::exception& error) {
    ReportFatal("La placa virtual no puede conectarse al puerto simulado.\n" +
                QString::fromUtf8(error.what()));
    return kExitPortUnusable;
  }

  board::BoardWindow window(*port);
  QObject::connect(&window, &board::BoardWindow::PortFailed, [](const QString& message) {
    ReportFatal("La placa virtual ha perdido el puerto simulado.\n" + message);
    QCoreApplication::exit(kExitPortUnusable);
  });
  window.move(position.left, position.top);
  if (parser.isSet(loopback_option)) {
    window.SetLoopback(true);
  }
  window.show();
  return application.exec();
}
