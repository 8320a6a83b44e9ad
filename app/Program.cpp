#include "app/Program.h"

#include <QApplication>
#include <QIcon>

#include "app/FrmMain.h"
#include "app/InstanceChannel.h"
#include "app/USobre.h"
#include "app/fullscrn.h"
#include "platform/Bitmap.h"
#include "settings/ScreenDelay.h"

int RunMainWindow(int& argc, char** argv, std::unique_ptr<TBitmap> firstPicture) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Lumeda Captura");
  QApplication::setDesktopFileName("lumeda-captura");
  QApplication::setWindowIcon(QIcon(":/icons/app.svg"));

  TFormMain formMain;
  FormMain = &formMain;
  TFormConfig formConfig(&formMain);
  FormConfig = &formConfig;
  TFullScreen fullScreen(&formMain);
  FullScreen = &fullScreen;
  TFormSobre formSobre(&formMain);
  FormSobre = &formSobre;

  // The command line reaches this window through its channel.
  TInstanceServer channel(&formMain);
  channel.Listen();

  if (firstPicture) formMain.OpenCapture(std::move(firstPicture));
  formMain.show();
  return app.exec();
}
