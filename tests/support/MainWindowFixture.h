#pragma once
// A fresh program (main window and its three companion windows) per test, with
// its own settings folder.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/FrmMain.h"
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
  void AddPictureTab(int width, int height, int icon = 19);
  // Types a key the way the window system delivers it: to the focused widget.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  QString Panel(int i) const { return main->StatusBar1->PanelText(i); }

  QTemporaryDir configDir;
  std::unique_ptr<TFormMain> main;
  std::unique_ptr<TFormConfig> config;
  std::unique_ptr<TFullScreen> fullScreen;
  std::unique_ptr<TFormSobre> sobre;

 private:
  void create();
  void destroy();
};

// A picture whose pixel (x, y) has a colour derived from x and y.
QImage PatternImage(int width, int height);

// Runs `trigger`, answering every message box it shows; the last one's text
// (empty when none showed).
QString MessageShownBy(const std::function<void()>& trigger);
