#include "app/Program.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/CommandLine.h"
#include "app/FrmMain.h"
#include "app/InstanceChannel.h"
#include "app/USobre.h"
#include "app/fullscrn.h"
#include "platform/Bitmap.h"
#include "settings/ScreenDelay.h"

void InstallQtTranslations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // Qt asks the translators installed last first: the fallbacks go in before
  // the European catalogues. Debian ships European Portuguese only as the
  // whole-of-Qt catalogue "qt_pt_PT".
  for (const char* name : {"qtbase_pt_BR", "qtbase_pt", "qt_pt_PT", "qtbase_pt_PT"}) {
    auto* translator = new QTranslator(qApp);
    if (translator->load(QString::fromLatin1(name), folder))
      QCoreApplication::installTranslator(translator);
    else
      delete translator;
  }
}

TProgramWindows::TProgramWindows() = default;

TProgramWindows::~TProgramWindows() { Destroy(); }

void TProgramWindows::Create() {
  Destroy();
  readerLimit_.emplace();
  InstallQtTranslations();
  main = std::make_unique<TFormMain>();
  FormMain = main.get();
  config = std::make_unique<TFormConfig>(main.get());
  FormConfig = config.get();
  fullScreen = std::make_unique<TFullScreen>(main.get());
  FullScreen = fullScreen.get();
  sobre = std::make_unique<TFormSobre>(main.get());
  FormSobre = sobre.get();
}

void TProgramWindows::Destroy() {
  FormSobre = nullptr;
  sobre.reset();
  FullScreen = nullptr;
  fullScreen.reset();
  FormConfig = nullptr;
  config.reset();
  FormMain = nullptr;
  main.reset();
  readerLimit_.reset();
}

namespace {
// A picture this program put on the clipboard stays there for other programs
// once it has gone.
void HandClipboardOver() {
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard->ownsClipboard()) return;
  const QImage image = clipboard->image();
  if (image.isNull()) return;
  try {
    KeepOnClipboard(TBitmap(image.convertToFormat(QImage::Format_RGB32)));
  } catch (const std::exception& e) {
    PrintError(QString::fromStdString(e.what()));
  }
}
}  // namespace

namespace {
void NameApplication() {
  QApplication::setApplicationName("Lumeda Captura");
  QApplication::setDesktopFileName("lumeda-captura");
  QApplication::setWindowIcon(QIcon(":/icons/app.svg"));
}
}  // namespace

int RunMainWindow(int& argc, char** argv, std::unique_ptr<TBitmap> firstPicture) {
  QApplication app(argc, argv);
  NameApplication();

  TProgramWindows windows;
  windows.Create();

  // The command line reaches this window through its channel; never from a
  // place another user holds.
  TInstanceServer channel(windows.main.get());
  if (QString error; !channel.Listen(&error) && !error.isEmpty())
    PrintError(QStringLiteral("a janela principal não recebe pedidos da linha de comandos: %1").arg(error));

  if (firstPicture) windows.main->OpenCapture(std::move(firstPicture));
  windows.main->show();
  const int status = app.exec();
  HandClipboardOver();
  return status;
}

int RunResident(int& argc, char** argv) {
  QApplication app(argc, argv);
  NameApplication();
  // The main window --open shows closes back into the resident instance.
  QApplication::setQuitOnLastWindowClosed(false);
  TProgramWindows windows;
  windows.Create();
  TInstanceServer channel(windows.main.get());
  if (QString error; !channel.Listen(&error)) {
    PrintError(error.isEmpty()
                   ? QStringLiteral("já corre uma instância residente ou a janela principal neste ecrã")
                   : error);
    return kExitError;
  }
  const int status = app.exec();
  HandClipboardOver();
  return status;
}
