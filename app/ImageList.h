#pragma once
#include <QIcon>
#include <QPixmap>

// The program's image list: 36 slots of 16x16 icons, indexed from 0, shared by
// the commands, menus, tool bar, tab icons and the about window's legend.
constexpr int ImageListCount = 36;
constexpr int ImageListIconSize = 16;

// Icon `index` of the image list; a null icon for a slot without a picture or an
// index outside 0..35. Drawn at 16x16 (the design size) and at larger sizes for
// high-density screens.
QIcon ImageListIcon(int index);

// The icon's picture at its design size, 16x16 (null for an empty slot).
QPixmap ImageListPixmap(int index);
