// The program block: the application, its four windows, the message loop.
#include <QApplication>
#include <exception>

#include "app/FrmMain.h"
#include "app/USobre.h"
#include "app/fullscrn.h"
#include "settings/ScreenDelay.h"

namespace {
// Any error that escapes an event handler ends up in one message box with its
// text; the program goes on.
class TApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      ReportError(QString::fromUtf8(e.what()));
    }
    return false;
  }
};
}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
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

  formMain.show();
  return app.exec();
}
