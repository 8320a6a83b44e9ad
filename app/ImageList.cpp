/*
 * Loads the image list's icons by slot number on first request, and renders pixmaps from them.
 */
#include "app/ImageList.h"

#include <array>

#include "settings/ArtworkIcon.h"

QIcon ImageListIcon(int index) {
  if (index < 0 || index >= ImageListCount) return {};
  // Built once per slot; QIcon is implicitly shared, so copies are cheap.
  static std::array<QIcon, ImageListCount> cache;
  // Kept apart from the icons, so a slot with a null icon is not loaded again.
  static std::array<bool, ImageListCount> loaded{};
  if (!loaded[index]) {
    cache[index] = ArtworkIcon(QString("%1").arg(index, 2, 10, QChar('0')));
    loaded[index] = true;
  }
  return cache[index];
}

QPixmap ImageListPixmap(int index) {
  const QIcon icon = ImageListIcon(index);
  if (icon.isNull()) return {};
  return icon.pixmap(QSize(ImageListIconSize, ImageListIconSize), 1.0);
}
