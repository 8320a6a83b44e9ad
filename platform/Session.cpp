#include "platform/Session.h"

#include <QCoreApplication>
#include <QVariant>

namespace platform {
namespace {
bool WaylandSession() { return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"); }
}  // namespace

bool GnomeSession() {
  // A list: "GNOME", "ubuntu:GNOME", "GNOME-Classic:GNOME".
  return qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':')).contains(QLatin1String("GNOME"));
}

TWindowSystem WindowSystem() {
  // Asked by name so that this file needs Qt Core only (the quick command
  // line links it without Qt's GUI library).
  // Every X request asks this (through the connection), and a program's Qt
  // platform never changes once its application exists: read it once.
  if (const QCoreApplication* app = QCoreApplication::instance(); app && app->inherits("QGuiApplication")) {
    static const TWindowSystem kQtPlatform =
        app->property("platformName").toString().startsWith(QLatin1String("wayland")) ? TWindowSystem::Wayland
                                                                                      : TWindowSystem::X11;
    return kQtPlatform;
  }
  // Before the application exists: what Qt is going to choose.
  return WaylandSession() && qgetenv("QT_QPA_PLATFORM").startsWith("wayland") ? TWindowSystem::Wayland
                                                                              : TWindowSystem::X11;
}

void PreferNativeWindowSystem() {
  // Sway and others set no XDG_SESSION_TYPE, so Qt alone would pick XWayland,
  // where the screen reads black.
  if (WaylandSession() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

bool WindowServicesAvailable(QString* error) {
  if (WindowSystem() != TWindowSystem::Wayland) return true;
  if (error && GnomeSession()) {
    *error = QCoreApplication::translate(
        "Session",
        "Nesta sessão Wayland do GNOME nenhum programa recebe as janelas dos outros nem os seus números: "
        "\"Janela\" e \"Objecto\" abrem o selector do GNOME, onde escolhe a janela; escolher uma janela "
        "pelo número, obter o número de uma janela e o deslocamento de outro programa não são possíveis. "
        "Use o ambiente de trabalho, todos os monitores ou uma área.");
    return false;
  }
  if (error) {
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    *error = QCoreApplication::translate(
                 "Session",
                 "Nesta sessão Wayland (%1) o compositor não dá a nenhum programa as janelas dos outros: a "
                 "janela activa, a janela debaixo de um clique, as janelas por número e o deslocamento de "
                 "outro programa não se podem capturar (no KDE Plasma e no sway, todas menos o deslocamento, "
                 "através do próprio compositor). "
                 "Use o ambiente de trabalho, todos os monitores ou uma área.")
                 .arg(desktop.isEmpty() ? QCoreApplication::translate("Session", "ambiente desconhecido")
                                        : desktop);
  }
  return false;
}

bool XScreenShowsPixels(const TXScreenEvidence& evidence, QString* error) {
  if (!evidence.RootReadRefused && !evidence.XWaylandMonitors) return true;
  if (error) {
    const bool wayland = evidence.WaylandDisplay || evidence.SessionTypeWayland || evidence.XWaylandMonitors;
    *error =
        wayland
            ? QCoreApplication::translate(
                  "Session",
                  "Esta é uma sessão Wayland: o servidor X (XWayland) não dá os píxeis do ecrã e a captura "
                  "sairia preta. Inicie o programa como cliente Wayland (sem QT_QPA_PLATFORM=xcb) para "
                  "capturar através do portal do ambiente de trabalho.")
            : QCoreApplication::translate(
                  "Session", "O servidor X recusa a leitura dos píxeis do ecrã: a captura sairia preta.");
  }
  return false;
}

}  // namespace platform
