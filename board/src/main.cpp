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
#include "l10n/user_locale.hpp"
#include "portio_internal/port_error.hpp"
#include "portio_internal/sim_port_file.hpp"
#include "startup/standard_streams.hpp"
#include "window/no_display.hpp"

namespace {

constexpr int kExitPortUnusable = 1;
constexpr int kExitOutputFailed = 1;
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
    "                  muestra esta ayuda\n"
    "  --version       muestra la versión\n";

const char* const kVersionLine = "lptboard " LPT_VERSION "\n";

// The options, in both spellings: English as in lptctl, the Spanish ones kept.
struct BoardOptions {
  QCommandLineOption position{QStringList{"position", "posicion"}, "", "X,Y"};
  QCommandLineOption loopback{QStringList{"loopback", "bucle"}};
  QCommandLineOption help{QStringList{"help", "h", "ayuda"}};
  QCommandLineOption version{QStringLiteral("version")};
};

// Parses arguments (the program's name first); the problem in words when
// they are not a valid command line.
std::optional<QString> Parse(QCommandLineParser& parser, const BoardOptions& options,
                             const QStringList& arguments) {
  parser.addOptions({options.position, options.loopback, options.help, options.version});
  if (!parser.parse(arguments)) {
    return parser.errorText();
  }
  if (!parser.positionalArguments().isEmpty()) {
    return "argumentos de más: «" + parser.positionalArguments().join(" ") + "»";
  }
  return std::nullopt;
}

// The usage or the version on standard output; 1 and a message when it
// cannot be written.
int PrintInformation(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    std::perror("lptboard: no se puede escribir en la salida estándar");
    return kExitOutputFailed;
  }
  return 0;
}

// Help and version, answered before Qt's windowing platform starts, so they
// need no display. Nothing when the line asks for neither or holds
// something only Qt knows (its own options, such as -platform): the
// application takes those first.
std::optional<int> AnswerWithoutDisplay(int argc, char** argv) {
  QStringList arguments;
  for (int index = 0; index < argc; ++index) {
    arguments.append(QString::fromLocal8Bit(argv[index]));
  }
  QCommandLineParser parser;
  const BoardOptions options;
  if (Parse(parser, options, arguments)) {
    return std::nullopt;
  }
  if (parser.isSet(options.help)) {
    return PrintInformation(kUsage);
  }
  if (parser.isSet(options.version)) {
    return PrintInformation(kVersionLine);
  }
  return std::nullopt;
}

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
  if (!startup::EnsureStandardStreams()) {
    return 1;
  }
  // Before the help, which comes before Qt's application (that sets it too).
  l10n::UseUserLocale();
  if (const std::optional<int> status = AnswerWithoutDisplay(argc, argv)) {
    return *status;
  }
  // The desktop entry the desktop shows this window under (its icon, on Wayland).
  QApplication::setDesktopFileName(QStringLiteral(LPT_APP_ID));
  std::optional<QApplication> application;
  {
    const window::EndIfNoDisplay no_display("lptboard");
    application.emplace(argc, argv);
  }
  QTranslator qt_texts;
  InstallSpanishQtTexts(*application, qt_texts);

  QCommandLineParser parser;
  const BoardOptions options;
  if (const std::optional<QString> problem = Parse(parser, options, application->arguments())) {
    std::fprintf(stderr, "lptboard: %s\n%s", problem->toLocal8Bit().constData(), kUsage);
    return kExitBadCommandLine;
  }
  if (parser.isSet(options.help)) {
    return PrintInformation(kUsage);
  }
  if (parser.isSet(options.version)) {
    return PrintInformation(kVersionLine);
  }
  board::WindowPosition position{board::layout::kDefaultLeft, board::layout::kDefaultTop};
  if (parser.isSet(options.position)) {
    const std::optional<board::WindowPosition> parsed =
        board::ParseWindowPosition(parser.value(options.position).toStdString());
    if (!parsed) {
      std::fprintf(stderr,
                   "lptboard: --position espera dos números separados por una coma, como "
                   "420,101; se recibió «%s».\n",
                   parser.value(options.position).toLocal8Bit().constData());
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
  if (parser.isSet(options.loopback)) {
    window.SetLoopback(true);
  }
  window.show();
  return QApplication::exec();
}
