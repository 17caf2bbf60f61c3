/*
 * Diverts Qt's messages through HoldOrEnd between the constructor and the destructor of
 * EndIfNoDisplay. A fatal message about the platform plugin becomes the text built by
 * NoDisplayMessage and ends the process; other fatal ones go straight to the previous handler, and
 * the rest wait in g_held until the destructor replays them in order. The state is global because
 * Qt's handler is a plain function, so only one such object may live at a time.
 */
#include "window/no_display.hpp"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "window/translation.hpp"

namespace window {
namespace {

// A message of Qt's, kept whole until the platform stands.
struct HeldMessage {
  QtMsgType type;
  // Copied, because the context's bare pointers need not outlive the handler's call.
  std::string file;
  int line;
  std::string function;
  std::string category;
  QString text;
};

// Only the pointer is kept, so the constructor's argument must outlive the object.
const char* g_program = "";
QtMessageHandler g_previous = nullptr;
// Guards g_held, since Qt may call the handler from several threads.
std::mutex g_holding;
std::vector<HeldMessage> g_held;

// Unset and empty settings both come back as "".
std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string NoDisplayMessage() {
  const std::string platform = Setting("QT_QPA_PLATFORM");
  if (!platform.empty()) {
    return Format(Tr("cannot show the window on the graphical platform '%s' that "
                     "QT_QPA_PLATFORM asks for: it is not installed or does not find its "
                     "display. Unset QT_QPA_PLATFORM to use the graphical session's, or name "
                     "another (xcb for X11, wayland for Wayland)."),
                  {platform});
  }
  std::vector<std::string> displays;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (const std::string value = Setting(name); !value.empty()) {
      // TRANSLATORS: a display setting and its value.
      displays.push_back(Format(Tr("%s='%s'"), {name, value}));
    }
  }
  // With only DISPLAY set to :5, the cause reads: cannot connect to DISPLAY=':5'.
  const std::string cause =
      displays.empty()
          ? std::string(Tr("neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"))
      : displays.size() == 1
          ? Format(Tr("cannot connect to %s"), {displays[0]})
          : Format(Tr("cannot connect to %s nor to %s"), {displays[0], displays[1]});
  // A Wayland session without X: Qt reaches it only through its Wayland module.
  const std::string wayland_only =
      Setting("DISPLAY").empty() && !Setting("WAYLAND_DISPLAY").empty()
          ? std::string(Tr(" In a Wayland session without X, Qt needs its Wayland module (the "
                           "package qt6-wayland)."))
          : std::string();
  return Format(Tr("there is no display to show the window on: %s. Run %s inside a graphical "
                   "session, or name a display that works with DISPLAY or WAYLAND_DISPLAY (for "
                   "instance DISPLAY=:0)."),
                {cause, g_program}) +
         wayland_only;
}

// Called from inside Qt: nothing may be thrown out of it.
void HoldOrEnd(QtMsgType type, const QMessageLogContext& context, const QString& text) noexcept {
  // Qt's words for a platform that cannot start; any other fatal error is Qt's own.
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    // Building the message allocates and may throw; the fallback prints a fixed text instead.
    try {
      std::fprintf(stderr, "%s: %s\n", g_program, NoDisplayMessage().c_str());
    } catch (...) {
      std::fprintf(stderr, "%s: %s\n", g_program, Tr("there is no display to show the window on."));
    }
    std::fflush(stderr);
    // Skips exit handlers and static destructors, as Qt is still in the middle of its start; nor
    // does it promise to flush, hence the fflush.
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
  // Restored first, so that new messages no longer join the list being emptied.
  qInstallMessageHandler(g_previous);
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(g_holding);
    // Swapped out under the lock and replayed outside it, so the previous handler never runs with
    // the mutex held.
    held.swap(g_held);
  }
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(message.file.c_str(), message.line, message.function.c_str(),
                                     message.category.c_str());
    g_previous(message.type, context, message.text);
  }
}

}  // namespace window
