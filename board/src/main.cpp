// lptboard: a virtual board on the simulated parallel port, to watch the
// data lines and drive the status inputs of a program that uses the port.
#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "board/board_layout.hpp"
#include "board/command_line.hpp"
#include "board/translation.hpp"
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

// The usage, in the user's language.
const char* Usage() {
  return board::Tr(
      "Usage: lptboard [--position X,Y] [--loopback]\n"
      "A virtual board on the simulated parallel port (the file PORTIO_SIM_FILE).\n"
      "\n"
      "  --position X,Y, --posicion X,Y\n"
      "                  puts the window at X,Y of the screen (420,101 when not given,\n"
      "                  beside the window of lptpanel)\n"
      "  --loopback, --bucle\n"
      "                  starts with the test plug in\n"
      "  -h, --help, --ayuda\n"
      "                  shows this help\n"
      "  --version       shows the version\n");
}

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
    return QString::fromStdString(
        l10n::Format(board::Tr("arguments too many: '%s'"),
                     {parser.positionalArguments().join(" ").toStdString()}));
  }
  return std::nullopt;
}

// The usage or the version on standard output; 1 and a message when it
// cannot be written.
int PrintInformation(const char* text) {
  if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
    const int error = errno;
    std::fprintf(stderr, "%s\n",
                 l10n::Format(board::Tr("lptboard: cannot write to standard output: %s"),
                              {std::strerror(error)})
                     .c_str());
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
    return PrintInformation(Usage());
  }
  if (parser.isSet(options.version)) {
    return PrintInformation(kVersionLine);
  }
  return std::nullopt;
}

void ReportFatal(const QString& message) {
  std::fprintf(stderr, "lptboard: %s\n", message.toLocal8Bit().constData());
  QMessageBox::critical(nullptr, QString::fromUtf8(board::Tr("Virtual board: error")), message);
}

// Qt's own texts (the message boxes' buttons) in the user's language, when
// installed.
void InstallQtTexts(QApplication& application, QTranslator& translator) {
  if (translator.load(QLocale(), "qtbase", "_",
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
  InstallQtTexts(*application, qt_texts);

  QCommandLineParser parser;
  const BoardOptions options;
  if (const std::optional<QString> problem = Parse(parser, options, application->arguments())) {
    std::fprintf(stderr, "lptboard: %s\n%s", problem->toLocal8Bit().constData(), Usage());
    return kExitBadCommandLine;
  }
  if (parser.isSet(options.help)) {
    return PrintInformation(Usage());
  }
  if (parser.isSet(options.version)) {
    return PrintInformation(kVersionLine);
  }
  board::WindowPosition position{board::layout::kDefaultLeft, board::layout::kDefaultTop};
  if (parser.isSet(options.position)) {
    const std::optional<board::WindowPosition> parsed =
        board::ParseWindowPosition(parser.value(options.position).toStdString());
    if (!parsed) {
      std::fprintf(stderr, "%s\n",
                   l10n::Format(board::Tr("lptboard: --position takes two numbers separated by "
                                          "a comma, as in 420,101; it got '%s'."),
                                {parser.value(options.position).toStdString()})
                       .c_str());
      return kExitBadCommandLine;
    }
    position = *parsed;
  }

  std::optional<portio::SimPortFile> port;
  try {
    port.emplace(portio::SimPortFile::Open(portio::SimPortFile::ConfiguredPath()));
  } catch (const std::exception& error) {
    ReportFatal(QString::fromUtf8(board::Tr("The virtual board cannot join the simulated port.")) +
                "\n" + QString::fromUtf8(error.what()));
    return kExitPortUnusable;
  }

  board::BoardWindow window(*port);
  QObject::connect(&window, &board::BoardWindow::PortFailed, [](const QString& message) {
    ReportFatal(QString::fromUtf8(board::Tr("The virtual board has lost the simulated port.")) +
                "\n" + message);
    QCoreApplication::exit(kExitPortUnusable);
  });
  window.move(position.left, position.top);
  if (parser.isSet(options.loopback)) {
    window.SetLoopback(true);
  }
  window.show();
  return QApplication::exec();
}
