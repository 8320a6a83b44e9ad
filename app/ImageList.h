#pragma once
#include <QIcon>
#include <QPixmap>

// The program's image list: 36 slots of 16x16 icons, indexed from 0, shared by
// the commands, menus, tool bar, tab icons and the about window's legend.
constexpr int ImageListCount = 36;
constexpr int ImageListIconSize = 16;

// The slots that hold a picture, named after the command or tab that shows it;
// the other slots are empty.
enum ImageSlot : int {
  kNoIcon = -1,
  kIconTab = 0,  // scissors: every new tab until a command gives it its own
  kIconCopy = 1,
  kIconPaste = 2,
  kIconUndo = 3,
  kIconNew = 6,
  kIconOpen = 7,
  kIconSave = 8,
  kIconProperties = 10,
  kIconDesktop = 19,
  kIconArea = 20,
  kIconWindow = 21,
  kIconObject = 22,
  kIconExit = 23,
  kIconClose = 24,
  kIconSaveAs = 25,
  kIconCloseAll = 26,
  kIconCrop = 27,
  kIconRotate = 28,
  kIconFlipHorizontal = 29,
  kIconFlipVertical = 30,
  kIconExport = 31,
  kIconAbout = 33,
  kIconSaveAll = 34,
  kIconConfigure = 35,
};

// Icon `index` of the image list; a null icon for a slot without a picture or an
// index outside 0..35. Drawn at 16x16 (the design size) and at larger sizes for
// high-density screens.
QIcon ImageListIcon(int index);

// The icon's picture at its design size, 16x16 (null for an empty slot).
QPixmap ImageListPixmap(int index);
