#pragma once
// A fresh program (main window and its three companion windows) per test, with
// its own settings folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/FrmMain.h"
#include "app/ImageList.h"
#include "app/Program.h"
#include "app/USobre.h"
#include "app/fullscrn.h"
#include "settings/ScreenDelay.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Destroys and recreates the windows, keeping the settings (a restart).
  void Restart();

  // Puts a bitmap of the given size with a known pattern into a new tab, the
  // way a capture does.
  void AddPictureTab(int width, int height, int icon = kIconDesktop);
  // Drags with the left button from `from` to `to` over an image control, with
  // Qt's mouse events.
  static void Drag(TImageControl* image, QPoint from, QPoint to);
  // Types a key the way the window system delivers it: to the focused widget.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  QString Panel(int i) const { return main->StatusBar1->PanelText(StatusPanel(i)); }
  // Where point `at` of widget w (in the main window) is on the X screen, for
  // real input; read from the X server, not from Qt's idea of the window.
  QPoint RootPoint(QWidget* w, QPoint at) const;

  QTemporaryDir configDir;
  TProgramWindows program;
  std::unique_ptr<TFormMain>& main = program.main;

 private:
  void create();
  QByteArray programConfigHome_;
};

// A picture whose pixel (x, y) has a colour derived from x and y.
QImage PatternImage(int width, int height);

// Runs `trigger`, answering every message box it shows; the last one's text
// (empty when none showed).
QString MessageShownBy(const std::function<void()>& trigger);
