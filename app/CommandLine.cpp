// The command line: parsing, the capture itself and where the picture goes.
// Non-interactive captures run without a QApplication (no widgets, fonts or
// windows to pay for); interactive ones start one for their overlay.
#include "app/CommandLine.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "app/InstanceChannel.h"
#include "app/Program.h"
#include "capture/ScreenCapture.h"
#include "platform/FileSave.h"
#include "platform/Jpeg.h"
#include "platform/Screen.h"
#include "platform/Session.h"
#include "settings/EasyReg.h"
#include "settings/ImageFolder.h"

namespace {

constexpr char kServeClipboard[] = "--serve-clipboard";
// How long the command waits for its clipboard keeper to own the selection.
constexpr int kClipboardReadyTimeoutMs = 5000;

struct TModeInfo {
  enum Argument { None, Size, Rect, OptionalWindow, Window };
  Argument Arg;
  bool NeedsWidgets;  // an overlay or a form of its own: a QApplication
  bool NeedsWindows = false;  // other programs' windows (none on Wayland)
};

// The modes and what each needs.
const std::map<QString, TModeInfo>& Modes() {
  static const std::map<QString, TModeInfo> modes = {
      {"desktop", {TModeInfo::None, false}},     {"all", {TModeInfo::None, false}},
      {"window", {TModeInfo::None, false, true}}, {"object", {TModeInfo::None, true, true}},
      {"area", {TModeInfo::None, true}},         {"freehand", {TModeInfo::None, true}},
      {"icon16", {TModeInfo::None, true}},       {"icon32", {TModeInfo::None, true}},
      {"icon48", {TModeInfo::None, true}},       {"size", {TModeInfo::Size, true}},
      {"size-ask", {TModeInfo::None, true}},     {"region", {TModeInfo::Rect, false}},
      {"monitor-region", {TModeInfo::Rect, true}}, {"handle", {TModeInfo::Window, false, true}},
      {"scroll", {TModeInfo::OptionalWindow, true, true}}, {"pick", {TModeInfo::None, true, true}},
  };
  return modes;
}

std::optional<int> ParseInt(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

bool ParseSize(const QString& text, TCliRequest& r) {
  const QStringList parts = text.split(QLatin1Char('x'));
  if (parts.size() != 2) return false;
  const auto w = ParseInt(parts[0]), h = ParseInt(parts[1]);
  if (!w || !h || *w <= 0 || *h <= 0) return false;
  r.Width = *w;
  r.Height = *h;
  return true;
}

bool ParseRect(const QString& text, TCliRequest& r) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return false;
  std::optional<int> v[4];
  for (int i = 0; i < 4; ++i)
    if (!(v[i] = ParseInt(parts[i]))) return false;
  if (*v[2] <= 0 || *v[3] <= 0) return false;
  r.X = *v[0];
  r.Y = *v[1];
  r.Width = *v[2];
  r.Height = *v[3];
  return true;
}

QString Quote(const QString& s) { return QStringLiteral("«%1»").arg(s); }

}  // namespace

std::optional<unsigned long> ParseWindowId(const QString& text) {
  bool ok = false;
  const unsigned long id = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                               ? text.mid(2).toULong(&ok, 16)
                               : text.toULong(&ok, 10);
  if (!ok || text.mid(text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 2 : 0).isEmpty())
    return std::nullopt;
  return id;
}

TCliParse ParseCommandLine(const QStringList& args) {
  TCliParse out;
  TCliRequest& r = out.Request;
  auto fail = [&](const QString& error) {
    out.Error = error;
    return out;
  };
  bool capture = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // The value after an option, or a failure naming the option.
    auto value = [&](QString* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    QString v;
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.Action = TCliAction::Help;
      return out;
    } else if (a == QLatin1String("--version")) {
      out.Action = TCliAction::Version;
      return out;
    } else if (a == QLatin1String("--capture")) {
      if (!value(&r.Mode)) return fail(QStringLiteral("falta o modo depois de --capture"));
      const auto mode = Modes().find(r.Mode);
      if (mode == Modes().end()) return fail(QStringLiteral("modo desconhecido: %1").arg(Quote(r.Mode)));
      capture = true;
      const TModeInfo::Argument arg = mode->second.Arg;
      // A required argument may be negative ("-5,10,20,30"); an optional one is
      // there when the next word is not an option.
      const bool hasNext = i + 1 < args.size() &&
                           (arg != TModeInfo::OptionalWindow || !args[i + 1].startsWith(QLatin1Char('-')));
      if (arg == TModeInfo::Size) {
        if (!hasNext || !ParseSize(args[++i], r))
          return fail(QStringLiteral("%1 precisa de um tamanho LARGURAxALTURA (por exemplo 640x480)").arg(r.Mode));
      } else if (arg == TModeInfo::Rect) {
        if (!hasNext || !ParseRect(args[++i], r))
          return fail(QStringLiteral("%1 precisa de X,Y,LARGURA,ALTURA (por exemplo 10,20,640,480)").arg(r.Mode));
      } else if (arg == TModeInfo::Window || (arg == TModeInfo::OptionalWindow && hasNext)) {
        const auto id = hasNext ? ParseWindowId(args[++i]) : std::nullopt;
        if (!id) return fail(QStringLiteral("%1 precisa do número de uma janela (decimal ou 0x…)").arg(r.Mode));
        r.Window = *id;
      }
    } else if (a == QLatin1String("--delay") || a == QLatin1String("--monitor") ||
               a == QLatin1String("--scroll-mode")) {
      std::optional<int> n;
      if (!value(&v) || !(n = ParseInt(v))) return fail(QStringLiteral("%1 precisa de um número inteiro").arg(a));
      if (a == QLatin1String("--delay")) {
        if (*n < 0) return fail(QStringLiteral("--delay não pode ser negativo"));
        r.DelayMs = *n;
      } else if (a == QLatin1String("--monitor")) {
        r.Monitor = *n;
      } else {
        r.ScrollMode = *n;
      }
    } else if (a == QLatin1String("--exceptions")) {
      if (!value(&r.ExceptionsFile)) return fail(QStringLiteral("--exceptions precisa de um ficheiro"));
    } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
      if (!value(&v)) return fail(QStringLiteral("%1 precisa de um ficheiro (ou - para a saída padrão)").arg(a));
      if (v == QLatin1String("-")) {
        r.Outputs.push_back(TCliOutput::Stdout);
      } else {
        const QString suffix = QFileInfo(v).suffix().toLower();
        if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") && suffix != QLatin1String("png"))
          return fail(QStringLiteral("%1: use um nome terminado em .jpg, .jpeg ou .png").arg(Quote(v)));
        if (!r.OutputFile.isEmpty()) return fail(QStringLiteral("só um -o por comando"));
        r.OutputFile = v;
        r.Outputs.push_back(TCliOutput::File);
      }
    } else if (a == QLatin1String("--folder")) {
      r.Outputs.push_back(TCliOutput::Folder);
    } else if (a == QLatin1String("--clipboard")) {
      r.Outputs.push_back(TCliOutput::Clipboard);
    } else if (a == QLatin1String("--open")) {
      r.Outputs.push_back(TCliOutput::Open);
    } else if (a == QLatin1String("--cursor")) {
      r.Cursor = true;
    } else if (a == QLatin1String("--info")) {
      r.Info = true;
    } else if (a == QLatin1String("--no-hide")) {
      r.NoHide = true;
    } else if (a == QLatin1String("--client")) {
      r.Client = true;
    } else if (capture || a.startsWith(QLatin1Char('-'))) {
      return fail(QStringLiteral("opção desconhecida: %1").arg(Quote(a)));
    }
    // Other words without --capture are left to the main window (Qt's own options).
  }
  if (!capture) {
    if (!r.Outputs.empty() || r.DelayMs || r.Cursor || r.Info || r.NoHide || r.Client)
      return fail(QStringLiteral("falta --capture MODO"));
    return out;
  }
  if (r.Client && r.Mode != QLatin1String("handle")) return fail(QStringLiteral("--client só vale com handle"));
  if (r.Mode == QLatin1String("pick")) {
    if (!r.Outputs.empty()) return fail(QStringLiteral("pick escreve o número da janela, não uma imagem"));
  } else if (r.Outputs.empty()) {
    return fail(QStringLiteral("diga onde fica a imagem: -o FICHEIRO, --folder, --clipboard ou --open"));
  }
  out.Action = TCliAction::Capture;
  return out;
}

QString CommandLineHelp() {
  return QStringLiteral(
      "Utilização: lumeda-captura [--capture MODO [ARG] [opções]]\n"
      "Sem argumentos abre a janela principal.\n"
      "\n"
      "Modos:\n"
      "  desktop             o monitor debaixo do ponteiro (ou --monitor N)\n"
      "  all                 todos os monitores\n"
      "  window              a janela activa\n"
      "  object              a janela ou o controlo onde clicar\n"
      "  area                um rectângulo arrastado com o rato\n"
      "  freehand            um contorno desenhado à mão\n"
      "  icon16|icon32|icon48  um quadrado de 16, 32 ou 48 píxeis\n"
      "  size LxA            uma moldura de L × A píxeis\n"
      "  size-ask            pergunta as dimensões da moldura\n"
      "  region X,Y,L,A      um rectângulo do ecrã\n"
      "  monitor-region X,Y,L,A  um rectângulo do monitor (--monitor N)\n"
      "  handle ID           a janela com esse número (--client: só a área cliente)\n"
      "  scroll [ID]         todo o conteúdo de uma janela com barras de deslocamento\n"
      "  pick                escreve o número da janela onde clicar\n"
      "  (ID em decimal ou 0x hexadecimal, como o xdotool e o xwininfo os escrevem)\n"
      "\n"
      "Opções:\n"
      "  -o FICHEIRO         grava em .jpg/.jpeg (qualidade 90) ou .png; - = PNG na saída padrão\n"
      "  --folder            grava o próximo IMG_n.jpg na pasta de imagens e escreve o caminho\n"
      "  --clipboard         deixa a imagem na área de transferência\n"
      "  --open              abre a imagem num separador novo da janela principal\n"
      "  --delay MS          espera antes de capturar (0)\n"
      "  --monitor N         o monitor a usar\n"
      "  --cursor            desenha o ponteiro na imagem\n"
      "  --info              mostra a janela de informação sobre a captura\n"
      "  --no-hide           não esconde a janela principal que esteja aberta\n"
      "  --scroll-mode N     modo de deslocamento (0 a 3) do modo scroll\n"
      "  --exceptions FICHEIRO  excepções de janelas do modo scroll\n"
      "\n"
      "Saída: 0 capturado, 1 cancelado pelo utilizador, 2 erro.\n");
}

// ---- Running a capture ---------------------------------------------------------

namespace {

class TCliError : public std::runtime_error {
 public:
  explicit TCliError(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QByteArray EncodeFor(const QString& path, const TBitmap& bitmap) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("png")) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bitmap.Image())) throw TCliError(QStringLiteral("não foi possível codificar PNG: %1").arg(writer.errorString()));
    return bytes;
  }
  QString error;
  const QByteArray bytes = EncodeJpeg(bitmap, kJpegQuality, &error);
  if (bytes.isEmpty()) throw TCliError(error);
  return bytes;
}

QByteArray PngBytes(const TBitmap& bitmap) { return EncodeFor(QStringLiteral(".png"), bitmap); }

// Replaces path as a whole: written beside it under a temporary name, then
// renamed, so a failure never leaves it half-written.
void WriteFileAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw TCliError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

void WriteStdout(const QByteArray& bytes) {
  if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) || std::fflush(stdout) != 0)
    throw TCliError(QStringLiteral("não foi possível escrever na saída padrão"));
}

QString SaveIntoImageFolder(const TBitmap& bitmap) {
  TEasyReg reg;
  reg.SetCompanyName(QStringLiteral("Lumeda"));
  reg.SetProgramName(QStringLiteral("Lumeda Captura"));
  reg.SetProgramVersion(QStringLiteral("1.3"));
  reg.SetRegBaseKey(bkHKEY_CURRENT_USER);
  const QString folder = reg.ValueExists(QStringLiteral("Pasta")) ? reg.ReadString(QStringLiteral("Pasta")) : QString();
  if (folder.isEmpty())
    throw TCliError(QStringLiteral("ainda não há pasta de imagens: escolha-a em Ficheiro > Configurar"));
  if (!QFileInfo(folder).isDir()) throw TCliError(QStringLiteral("a pasta de imagens %1 não existe").arg(Quote(folder)));
  QString error;
  const QByteArray jpeg = EncodeJpeg(bitmap, kJpegQuality, &error);
  if (jpeg.isEmpty()) throw TCliError(error);
  const TSaveResult saved = SaveNewImageFile(folder, 0, jpeg);
  if (!saved.ok) throw TCliError(saved.error);
  return saved.path;
}

// Hands the picture to a process of our own that keeps the clipboard
// selection until another program takes it (as xclip does), and returns
// once it owns it.
void KeepOnClipboard(const TBitmap& bitmap) {
  QTemporaryFile image(QDir::tempPath() + QStringLiteral("/lumeda-clipboard-XXXXXX.png"));
  image.setAutoRemove(false);
  if (!image.open() || image.write(PngBytes(bitmap)) < 0 || !image.flush())
    throw TCliError(QStringLiteral("não foi possível preparar a imagem para a área de transferência"));
  image.close();
  const QString ready = image.fileName() + QStringLiteral(".ready");
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  if (!QProcess::startDetached(self, {QString::fromLatin1(kServeClipboard), image.fileName(), ready})) {
    QFile::remove(image.fileName());
    throw TCliError(QStringLiteral("não foi possível iniciar o processo da área de transferência"));
  }
  QElapsedTimer t;
  t.start();
  while (!QFile::exists(ready)) {
    if (t.elapsed() > kClipboardReadyTimeoutMs) {
      QFile::remove(image.fileName());
      throw TCliError(QStringLiteral("a área de transferência não ficou com a imagem"));
    }
    QThread::msleep(5);
  }
  QFile::remove(ready);
}

// The keeper's side: owns the clipboard with the picture in imagePath
// (removed once read), marks readyPath, and ends when another program takes
// the clipboard.
int ServeClipboard(int argc, char** argv, const QString& imagePath, const QString& readyPath) {
  QGuiApplication app(argc, argv);
  QImage image(imagePath);
  QFile::remove(imagePath);
  if (image.isNull()) return kExitError;
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setImage(image, QClipboard::Clipboard);
  QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
    if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard()) QCoreApplication::quit();
  });
  QElapsedTimer t;
  t.start();
  while (!clipboard->ownsClipboard() && t.elapsed() < kClipboardReadyTimeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!clipboard->ownsClipboard()) return kExitError;
  QFile(readyPath).open(QIODevice::WriteOnly);
  return app.exec();
}

// The scrolling capture's window exceptions, one line each.
QString ReadExceptions(const QString& path) {
  if (path.isEmpty()) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    throw TCliError(QStringLiteral("%1: %2").arg(path, file.errorString()));
  return QString::fromUtf8(file.readAll());
}

using TCaptureCall = std::function<std::unique_ptr<TBitmap>(TScreenCapture&, const TCliRequest&)>;

TCaptureCall CaptureFor(const QString& mode) {
  static const std::map<QString, TCaptureCall> calls = {
      // Immediate, also with --cursor (the interactive desktop is another mode's job).
      {"desktop", [](TScreenCapture& c, const TCliRequest&) { return c.SpeedCaptureDesktop(); }},
      {"all", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureWholeDesktop(); }},
      {"window", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureActiveWindow(); }},
      {"object", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureObject(); }},
      {"area", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureSelection(); }},
      {"freehand", [](TScreenCapture& c, const TCliRequest&) { return c.CapturePolygon(); }},
      {"icon16", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureSmallIcon(); }},
      {"icon32", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureIcon(); }},
      {"icon48", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureLargeIcon(); }},
      {"size", [](TScreenCapture& c, const TCliRequest& r) { return c.CaptureSpecificSize(r.Width, r.Height); }},
      {"size-ask", [](TScreenCapture& c, const TCliRequest&) { return c.CaptureSpecificSizeSelection(); }},
      {"region",
       [](TScreenCapture& c, const TCliRequest& r) {
         return c.CaptureSpecificRegionPure(r.X, r.Y, r.Width, r.Height);
       }},
      {"monitor-region",
       [](TScreenCapture& c, const TCliRequest& r) { return c.CaptureSpecificRegion(r.X, r.Y, r.Width, r.Height); }},
      {"handle",
       [](TScreenCapture& c, const TCliRequest& r) {
         QString text;
         return c.CaptureObjectByHWND(r.Window, text, r.Client);
       }},
      {"scroll",
       [](TScreenCapture& c, const TCliRequest& r) {
         return c.CaptureObjectByHWND_AutoScroll(r.Window, r.ScrollMode, ReadExceptions(r.ExceptionsFile));
       }},
  };
  const auto it = calls.find(mode);
  return it == calls.end() ? TCaptureCall() : it->second;
}

void Deliver(const TCliRequest& r, const TBitmap& bitmap, TInstanceClient& instance, int argc, char** argv,
             int* guiStatus) {
  // A main window started for --open runs until closed: everything else first.
  std::vector<TCliOutput> outputs = r.Outputs;
  std::stable_partition(outputs.begin(), outputs.end(), [](TCliOutput o) { return o != TCliOutput::Open; });
  for (const TCliOutput output : outputs) {
    switch (output) {
      case TCliOutput::File: WriteFileAtomically(r.OutputFile, EncodeFor(r.OutputFile, bitmap)); break;
      case TCliOutput::Stdout: WriteStdout(PngBytes(bitmap)); break;
      case TCliOutput::Folder: std::printf("%s\n", qPrintable(SaveIntoImageFolder(bitmap))); break;
      case TCliOutput::Clipboard: KeepOnClipboard(bitmap); break;
      case TCliOutput::Open:
        if (instance.Connected()) {
          if (!instance.Open(PngBytes(bitmap)))
            throw TCliError(QStringLiteral("a janela principal não abriu a imagem"));
        } else {
          // No main window runs: this process becomes one, with the picture in a tab.
          *guiStatus = RunMainWindow(argc, argv, std::make_unique<TBitmap>(bitmap));
        }
        break;
    }
  }
}

int Capture(int argc, char** argv, const TCliRequest& r) {
  QString error;
  if (!platform::ConnectDisplay(&error)) throw TCliError(error);
  const TModeInfo& mode = Modes().at(r.Mode);
  if (mode.NeedsWindows && !platform::WindowServicesAvailable(&error)) throw TCliError(error);
  // A native Wayland client learns its monitors and reaches the portal through the application.
  const bool widgets =
      mode.NeedsWidgets || r.Info || platform::WindowSystem() == platform::TWindowSystem::Wayland;
  std::unique_ptr<QApplication> app;
  if (widgets) app = std::make_unique<QApplication>(argc, argv);

  if (r.Mode == QLatin1String("pick")) {
    TScreenCapture capture;
    capture.SetMonitorNum(r.Monitor);
    const platform::WindowHandle picked = capture.LetUserPicksWindowHandle();
    if (!picked) return kExitCancelled;
    std::printf("%lu\n", static_cast<unsigned long>(picked));
    return kExitCaptured;
  }
  const TCaptureCall call = CaptureFor(r.Mode);

  TInstanceClient instance;
  instance.Connect();
  const bool hideMain = instance.Connected() && !r.NoHide;
  if (hideMain && !instance.Hide()) throw TCliError(QStringLiteral("a janela principal não se escondeu"));

  TScreenCapture capture;
  capture.SetAuto(false);
  capture.SetDelay(r.DelayMs);
  capture.SetMonitorNum(r.Monitor);
  capture.SetShowCursor(r.Cursor);
  capture.SetShowInfoDialog(r.Info);
  std::unique_ptr<TBitmap> result;
  try {
    result = call(capture, r);
  } catch (...) {
    if (hideMain) instance.Show();
    throw;
  }
  if (hideMain) instance.Show();
  if (!result) return kExitCancelled;
  if (result->Empty()) throw TCliError(QStringLiteral("a captura não deu imagem"));
  int guiStatus = kExitCaptured;
  app.reset();  // a main window started for --open makes its own application
  Deliver(r, *result, instance, argc, argv, &guiStatus);
  return guiStatus;
}

}  // namespace

std::optional<int> RunCommandLine(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (args.size() == 3 && args[0] == QLatin1String(kServeClipboard)) return ServeClipboard(argc, argv, args[1], args[2]);

  const TCliParse parsed = ParseCommandLine(args);
  if (!parsed.Error.isEmpty()) {
    std::fprintf(stderr, "lumeda-captura: %s\n", qPrintable(parsed.Error));
    return kExitError;
  }
  switch (parsed.Action) {
    case TCliAction::RunGui: return std::nullopt;
    case TCliAction::Help: std::fputs(qPrintable(CommandLineHelp()), stdout); return kExitCaptured;
    case TCliAction::Version: std::printf("lumeda-captura %s\n", LUMEDA_VERSION); return kExitCaptured;
    case TCliAction::Capture: break;
  }
  try {
    return Capture(argc, argv, parsed.Request);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumeda-captura: %s\n", e.what());
    return kExitError;
  }
}
