// Screen copies through the portal: one picture of all outputs per copy,
// cut to the rectangle asked for; or straight from a wlroots compositor.
#include <QCoreApplication>
#include <QPainter>
#include <algorithm>

#include "platform/Error.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/wayland/Backend.h"
#include "platform/wayland/Portal.h"
#include "platform/wlroots/ScreenCopy.h"

namespace platform::wayland {
namespace {

// The picture of all outputs and the screen rectangle it shows: the
// bounding box of all outputs. A picture of another size (outputs at mixed
// scales) is scaled to it.
bool Shot(TWholeScreenshot whole, QImage* picture, TRect* where, QString* error) {
  if (!whole(picture, error)) return false;
  *where = VirtualScreen();
  const QSize size(where->Width(), where->Height());
  if (picture->size() != size)
    *picture = picture->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return true;
}

// A black picture of the rectangle's size, within the program's limits.
bool NewScreenPicture(const TRect& screenRect, TBitmap* out, QString* error) {
  const int w = std::max(0, screenRect.Width()), h = std::max(0, screenRect.Height());
  if (int64_t(w) * h > kMaxPicturePixels) return Fail(error, ScreenAreaTooLargeText(w, h));
  QImage image(w, h, QImage::Format_RGB32);
  if (image.isNull() && w > 0 && h > 0) return Fail(error, NoMemoryText(w, h));
  image.fill(0xff000000u);
  *out = TBitmap(std::move(image));
  return true;
}

// A new picture of the rectangle, filled by `into`.
template <typename Into>
bool CopyScreenAs(const TRect& screenRect, TBitmap* out, QString* error, Into into) {
  TBitmap bmp;
  if (!NewScreenPicture(screenRect, &bmp, error) || !into(bmp)) return false;
  *out = std::move(bmp);
  return true;
}

}  // namespace

bool CopyScreenFromInto(TWholeScreenshot whole, const TRect& screenRect, TBitmap& dest, TPoint at,
                        QString* error) {
  if (screenRect.IsEmpty() || dest.Empty()) return true;
  const TRect target = TRect::FromSize(at.X, at.Y, screenRect.Width(), screenRect.Height())
                           .Intersected({0, 0, dest.Width(), dest.Height()});
  QPainter painter(&dest.Image());
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  QImage picture;
  TRect shown;
  if (!Shot(whole, &picture, &shown, error)) {
    // Never leave an earlier picture's pixels where the screen's should be.
    painter.fillRect(QRect(target.Left, target.Top, target.Width(), target.Height()), Qt::black);
    return false;
  }
  // Where the picture's on-screen part lands in dest.
  const TRect onScreen = screenRect.Intersected(shown);
  if (onScreen.IsEmpty()) return true;
  painter.setClipRect(QRect(target.Left, target.Top, target.Width(), target.Height()));
  painter.drawImage(
      QPoint(onScreen.Left - screenRect.Left + at.X, onScreen.Top - screenRect.Top + at.Y), picture,
      QRect(onScreen.Left - shown.Left, onScreen.Top - shown.Top, onScreen.Width(), onScreen.Height()));
  return true;
}

bool CopyScreenFrom(TWholeScreenshot whole, const TRect& screenRect, TBitmap* out, QString* error) {
  return CopyScreenAs(screenRect, out, error, [&](TBitmap& bmp) {
    return CopyScreenFromInto(whole, screenRect, bmp, {0, 0}, error);
  });
}

// Straight from the compositor where it copies its outputs for us (wlroots),
// through the portal otherwise.
bool CopyScreenInto(const TRect& screenRect, TBitmap& dest, TPoint at, QString* error) {
  if (wlroots::Chosen()) return wlroots::CopyScreenInto(screenRect, dest, at, error);
  return CopyScreenFromInto(&PortalScreenshot, screenRect, dest, at, error);
}

bool CopyScreen(const TRect& screenRect, TBitmap* out, QString* error) {
  return CopyScreenAs(screenRect, out, error, [&](TBitmap& bmp) {
    return CopyScreenInto(screenRect, bmp, {0, 0}, error);
  });
}

}  // namespace platform::wayland
