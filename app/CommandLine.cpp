// The command line's own work: reading the arguments, answering --help and
// --version, and writing files whole. Needs Qt Core only: the program runs
// it before deciding whether to load the rest of itself.
#include "app/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

struct TModeInfo {
  enum Argument { None, Size, Rect, OptionalWindow, Window };
  Argument Arg;
  bool NeedsWidgets;          // an overlay or a form of its own: a QApplication
  bool NeedsWindows = false;  // other programs' windows (none on Wayland)
};

// The modes and what each needs.
const std::map<QString, TModeInfo>& Modes() {
  static const std::map<QString, TModeInfo> modes = {
      {"desktop", {TModeInfo::None, false}},
      {"all", {TModeInfo::None, false}},
      {"window", {TModeInfo::None, false, true}},
      {"object", {TModeInfo::None, true, true}},
      {"area", {TModeInfo::None, true}},
      {"freehand", {TModeInfo::None, true}},
      {"icon16", {TModeInfo::None, true}},
      {"icon32", {TModeInfo::None, true}},
      {"icon48", {TModeInfo::None, true}},
      {"size", {TModeInfo::Size, true}},
      {"size-ask", {TModeInfo::None, true}},
      {"region", {TModeInfo::Rect, false}},
      {"monitor-region", {TModeInfo::Rect, true}},
      {"handle", {TModeInfo::Window, false, true}},
      {"scroll", {TModeInfo::OptionalWindow, true, true}},
      {"pick", {TModeInfo::None, true, true}},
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

}  // namespace

QString Quote(const QString& s) { return QStringLiteral("«%1»").arg(s); }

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
          return fail(
              QStringLiteral("%1 precisa de um tamanho LARGURAxALTURA (por exemplo 640x480)").arg(r.Mode));
      } else if (arg == TModeInfo::Rect) {
        if (!hasNext || !ParseRect(args[++i], r))
          return fail(
              QStringLiteral("%1 precisa de X,Y,LARGURA,ALTURA (por exemplo 10,20,640,480)").arg(r.Mode));
      } else if (arg == TModeInfo::Window || (arg == TModeInfo::OptionalWindow && hasNext)) {
        const auto id = hasNext ? ParseWindowId(args[++i]) : std::nullopt;
        if (!id)
          return fail(QStringLiteral("%1 precisa do número de uma janela (decimal ou 0x…)").arg(r.Mode));
        r.Window = *id;
      }
    } else if (a == QLatin1String("--delay") || a == QLatin1String("--monitor") ||
               a == QLatin1String("--scroll-mode")) {
      std::optional<int> n;
      if (!value(&v) || !(n = ParseInt(v)))
        return fail(QStringLiteral("%1 precisa de um número inteiro").arg(a));
      if (a == QLatin1String("--delay")) {
        if (*n < 0) return fail(QStringLiteral("--delay não pode ser negativo"));
        r.DelayMs = *n;
      } else if (a == QLatin1String("--monitor")) {
        if (*n < 0) return fail(QStringLiteral("--monitor não pode ser negativo"));
        r.Monitor = *n;
      } else {
        r.ScrollMode = *n;
      }
    } else if (a == QLatin1String("--exceptions")) {
      if (!value(&r.ExceptionsFile)) return fail(QStringLiteral("--exceptions precisa de um ficheiro"));
    } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
      if (!value(&v))
        return fail(QStringLiteral("%1 precisa de um ficheiro (ou - para a saída padrão)").arg(a));
      if (v == QLatin1String("-")) {
        r.Outputs.push_back(TCliOutput::Stdout);
      } else {
        const QString suffix = QFileInfo(v).suffix().toLower();
        if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") &&
            suffix != QLatin1String("png"))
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
  if (r.Client && r.Mode != QLatin1String("handle"))
    return fail(QStringLiteral("--client só vale com handle"));
  if (r.Cursor && !ModeDrawsPointer(r.Mode))
    return fail(QStringLiteral("--cursor só vale com desktop, all e window"));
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
      "  --cursor            desenha o ponteiro na imagem (desktop, all e window)\n"
      "  --info              mostra a janela de informação sobre a captura\n"
      "  --no-hide           não esconde a janela principal que esteja aberta\n"
      "  --scroll-mode N     modo de deslocamento (0 a 3) do modo scroll\n"
      "  --exceptions FICHEIRO  excepções de janelas do modo scroll\n"
      "\n"
      "Saída: 0 capturado, 1 cancelado pelo utilizador, 2 erro.\n");
}

bool ModeNeedsWidgets(const QString& mode) {
  const auto it = Modes().find(mode);
  return it != Modes().end() && it->second.NeedsWidgets;
}

bool ModeDrawsPointer(const QString& mode) {
  return mode == QLatin1String("desktop") || mode == QLatin1String("all") || mode == QLatin1String("window");
}

bool ModeNeedsWindows(const QString& mode) {
  const auto it = Modes().find(mode);
  return it != Modes().end() && it->second.NeedsWindows;
}

bool IsClipboardKeeper(const QStringList& args) {
  return args.size() == 3 && args[0] == QLatin1String(kServeClipboard);
}

bool WritesStandardOutput(const TCliRequest& r) {
  // A picture on -o -, a path with --folder, a window id with pick.
  return r.Mode == QLatin1String("pick") || std::any_of(r.Outputs.begin(), r.Outputs.end(), [](TCliOutput o) {
           return o == TCliOutput::Stdout || o == TCliOutput::Folder;
         });
}

bool StandardOutputUsable() {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

void FlushStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw TCliError(QStringLiteral("não foi possível escrever na saída padrão"));
}

QStringList Arguments(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

std::optional<int> AnswerCommandLine(const TCliParse& parsed) {
  if (!parsed.Error.isEmpty()) {
    PrintError(parsed.Error);
    return kExitError;
  }
  // Checked before any connection is made: with standard output closed the
  // display connection would get descriptor 1 and the picture would go into it.
  if (parsed.Action == TCliAction::Capture && WritesStandardOutput(parsed.Request) &&
      !StandardOutputUsable()) {
    PrintError(QStringLiteral("a saída padrão está fechada ou não aceita escrita"));
    return kExitError;
  }
  switch (parsed.Action) {
    case TCliAction::Help: std::fputs(qPrintable(CommandLineHelp()), stdout); return kExitCaptured;
    case TCliAction::Version: std::printf("lumeda-captura %s\n", LUMEDA_VERSION); return kExitCaptured;
    case TCliAction::RunGui:
    case TCliAction::Capture: break;
  }
  return std::nullopt;
}

void PrintError(const QString& text) { std::fprintf(stderr, "lumeda-captura: %s\n", qPrintable(text)); }

QString NoPictureText() { return QStringLiteral("a captura não deu imagem"); }

void WriteFileAtomically(const QString& path, const TFileWriter& write) {
  QString error;
  if (!::WriteFileAtomically(path, write, &error)) throw TCliError(error);
}
