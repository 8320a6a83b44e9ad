#pragma once
// Internal to the Wayland backend: one picture of every output through the
// desktop portal (org.freedesktop.portal.Screenshot), and the picture the
// user chooses in the desktop's own chooser (interactive).
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "platform/CompositorWindows.h"

namespace platform::wayland {

// How long a portal may take to answer the call, and then to deliver the
// picture (a desktop may first ask the user for permission).
constexpr int kPortalCallTimeoutMs = 5000;
constexpr int kPortalResponseTimeoutMs = 30000;
// How long the user may take in the chooser.
constexpr int kPortalChooserTimeoutMs = 10 * 60 * 1000;

// The whole picture of all outputs as the compositor composes them, one
// pixel per physical pixel. False with *error set (a sentence for the user)
// when there is no session bus or no portal, when it refuses or does not
// answer in time, or when its picture cannot be read.
[[nodiscard]] bool PortalScreenshot(QImage* out, QString* error);

// The picture the user takes in the desktop's chooser (GNOME: the screen,
// a window with its shadow or an area, then "Share"). Cancelled when the
// user closes the chooser; Failed sets *error as PortalScreenshot does.
TWindowShot PortalChosenPicture(QImage* out, QString* error);

// Waits for the Response signal of one portal request.
class TPortalRequest : public QObject {
  Q_OBJECT
 public:
  bool Answered = false;
  uint Response = 2;
  QVariantMap Results;

 public slots:
  void OnResponse(uint response, const QVariantMap& results);

 signals:
  void Done();
};

}  // namespace platform::wayland
