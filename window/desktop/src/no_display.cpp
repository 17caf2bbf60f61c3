#include "window/no_display.hpp"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace window {
namespace {

// A message of Qt's, kept whole until the platform stands.
struct HeldMessage {
  QtMsgType type;
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

const char* g_program = "";
QtMessageHandler g_previous = nullptr;
std::mutex g_holding;
std::vector<HeldMessage> g_held;

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string NoDisplayMessage() {
  const std::string platform = Setting("QT_QPA_PLATFORM");
  if (!platform.empty()) {
    return "no se puede mostrar la ventana con la plataforma gráfica «" + platform +
           "» que pide QT_QPA_PLATFORM: no está instalada o no encuentra su pantalla. Quite "
           "QT_QPA_PLATFORM para usar la de la sesión gráfica, o indique otra (xcb para X11, "
           "wayland para Wayland).";
  }
  std::string displays;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const std::string value = Setting(name); !value.empty()) {
      displays += std::string(displays.empty() ? "" : " ni con ") + name + "=«" + value + "»";
    }
  }
  const std::string cause = displays.empty()
                                ? "no está definida DISPLAY (X11) ni WAYLAND_DISPLAY (Wayland)"
                                : "no se puede conectar con " + displays;
  // A Wayland session without X: Qt reaches it only through its Wayland module.
  const std::string wayland_only =
      Setting("DISPLAY").empty() && !Setting("WAYLAND_DISPLAY").empty()
          ? " En una sesión Wayland sin X, Qt necesita su módulo de Wayland (el paquete "
            "qt6-wayland)."
          : "";
  return "no hay ninguna pantalla en la que mostrar la ventana: " + cause + ". Ejecute " +
         g_program +
         " dentro de una sesión gráfica, o indique una pantalla que funcione con DISPLAY o "
         "WAYLAND_DISPLAY (por ejemplo DISPLAY=:0)." +
         wayland_only;
}

// Called from inside Qt: nothing may be thrown out of it.
void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) noexcept {
  // Qt's words for a platform that cannot start; any other fatal error is Qt's own.
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    try {
      std::fprintf(stderr, "%s: %s\n", g_program, NoDisplayMessage().c_str());
    } catch (...) {
      std::fprintf(stderr, "%s: no hay ninguna pantalla en la que mostrar la ventana.\n",
                   g_program);
    }
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (type == QtFatalMsg) {
    g_previous(type, context, text);
    return;
  }
  try {
    const std::lock_guard lock(g_holding);
    g_held.push_back({type, context.file != nullptr ? context.file : "", context.line,
                      context.function != nullptr ? context.function : "",
                      context.category != nullptr ? context.category : "", text});
  } catch (...) {
    g_previous(type, context, text);  // no room to hold it: passed on at once
  }
}

}  // namespace

EndIfNoDisplay::EndIfNoDisplay(const char* program) {
  g_program = program;
  g_previous = qInstallMessageHandler(HoldOrEnd);
}

EndIfNoDisplay::~EndIfNoDisplay() {
  qInstallMessageHandler(g_previous);
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(g_holding);
    held.swap(g_held);
  }
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    g_previous(message.type, context, message.text);
  }
}

}  // namespace window
