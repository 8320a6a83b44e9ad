// The command line's own work: reading the arguments, answering --help and
// --version, and writing files whole. Needs Qt Core only: the program runs
// it before deciding whether to load the rest of itself.
#include "app/CommandLine.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

using TArgument = TCliModeInfo::TArgument;

// The modes, in the order of TCliMode.
constexpr TCliModeInfo kModes[] = {
    {.Mode = TCliMode::Desktop, .Name = "desktop", .DrawsPointer = true, .Quick = true},
    {.Mode = TCliMode::All, .Name = "all", .DrawsPointer = true, .Quick = true},
    {.Mode = TCliMode::Window, .Name = "window", .NeedsWindows = true, .DrawsPointer = true, .Quick = true},
    {.Mode = TCliMode::Object, .Name = "object", .NeedsWidgets = true, .NeedsWindows = true},
    {.Mode = TCliMode::Area, .Name = "area", .NeedsWidgets = true, .SelectsByHand = true},
    {.Mode = TCliMode::Freehand, .Name = "freehand", .NeedsWidgets = true, .SelectsByHand = true},
    {.Mode = TCliMode::Icon16, .Name = "icon16", .NeedsWidgets = true},
    {.Mode = TCliMode::Icon32, .Name = "icon32", .NeedsWidgets = true},
    {.Mode = TCliMode::Icon48, .Name = "icon48", .NeedsWidgets = true},
    {.Mode = TCliMode::Size, .Name = "size", .Argument = TArgument::Size, .NeedsWidgets = true},
    {.Mode = TCliMode::SizeAsk, .Name = "size-ask", .NeedsWidgets = true},
    {.Mode = TCliMode::Region, .Name = "region", .Argument = TArgument::Rect, .Quick = true},
    {.Mode = TCliMode::MonitorRegion,
     .Name = "monitor-region",
     .Argument = TArgument::Rect,
     .NeedsWidgets = true,
     .Quick = true},
    {.Mode = TCliMode::Handle,
     .Name = "handle",
     .Argument = TArgument::Window,
     .NeedsWindows = true,
     .Quick = true},
    {.Mode = TCliMode::Scroll,
     .Name = "scroll",
     .Argument = TArgument::OptionalWindow,
     .NeedsWidgets = true,
     .NeedsWindows = true},
    {.Mode = TCliMode::Pick, .Name = "pick", .NeedsWidgets = true, .NeedsWindows = true},
};

// ModeInfo finds a row by using the enumerator's value as an index, so a row out of place would
// give a mode another mode's name and needs. Size, for example, is enumerator 9 and has to sit at
// kModes[9].
constexpr bool RowsInEnumOrder() {
  for (size_t i = 0; i < std::size(kModes); ++i)
    if (size_t(kModes[i].Mode) != i) return false;
  // The loop can't see a row missing at the end, so the length is compared too: Pick is 15, which
  // asks for 16 rows. The test counts on Pick being the last enumerator; a mode added after it has
  // to be named here instead.
  return std::size(kModes) == size_t(TCliMode::Pick) + 1;
}
static_assert(RowsInEnumOrder(), "one row per TCliMode, in its order");

// The whole text has to be one number that fits an int: "", "12px" and "99999999999" give nullopt.
// With the base fixed at 10, "010" is ten and "0x10" is refused.
std::optional<int> ParseInt(const QString& text) {
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return v;
}

// The separator is a lower-case x and there must be exactly two parts, so "640x480x2" fails on the
// count and "640x" on its empty second part. r is written only after both numbers pass, so a
// refused text leaves it as it was.
bool ParseSize(const QString& text, TCliRequest& r) {
  const QStringList parts = text.split(QLatin1Char('x'));
  if (parts.size() != 2) return false;
  const auto w = ParseInt(parts[0]), h = ParseInt(parts[1]);
  if (!w || !h || *w <= 0 || *h <= 0) return false;
  r.Width = *w;
  r.Height = *h;
  return true;
}

// X and Y may be negative, since a monitor can lie left of or above the origin; width and height
// must be at least 1. "-5,10,20,30" gives X=-5, Y=10, Width=20, Height=30, while "10,20,0,5" is
// refused for its zero width.
bool ParseRect(const QString& text, TCliRequest& r) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return false;
  std::optional<int> v[4];
  // The condition asks whether a number was read, not whether it is non-zero, so a 0 for X or Y
  // passes.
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

// There is no range check: mode must be one of the enumerators, and the static_assert above is
// what makes the index land on its row.
const TCliModeInfo& ModeInfo(TCliMode mode) { return kModes[size_t(mode)]; }

QString ModeName(TCliMode mode) { return QString::fromLatin1(ModeInfo(mode).Name); }

// The match is exact and case-sensitive: "window" is found, "Window" is not.
std::optional<TCliMode> ModeNamed(const QString& name) {
  for (const TCliModeInfo& info : kModes)
    if (name == QLatin1String(info.Name)) return info.Mode;
  return std::nullopt;
}

// The prefix alone decides the base: "0x1A" is stripped to "1A" and read as 26, while a bare "1A"
// is read as decimal and refused. A 0 is a valid result here; ReadMode is the one that turns it
// down.
std::optional<unsigned long> ParseWindowId(const QString& text) {
  bool ok = false;
  const unsigned long id = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                               ? text.mid(2).toULong(&ok, 16)
                               : text.toULong(&ok, 10);
  if (!ok || text.mid(text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? 2 : 0).isEmpty())
    return std::nullopt;
  return id;
}

// The text is parsed and written out again, so the same uuid typed with or without braces, in
// capitals or not, ends up as one spelling. A malformed text and the all-zero uuid both come out
// null and are refused.
std::optional<QString> ParseKWinWindowId(const QString& text) {
  const QUuid id = QUuid::fromString(text);
  if (id.isNull()) return std::nullopt;
  return id.toString(QUuid::WithBraces);
}

bool IsWindowIdText(const QString& text) { return ParseWindowId(text) || ParseKWinWindowId(text); }

namespace {

// The mode after --capture at args[i] and the argument it takes, leaving i on
// the last word read; an error text when they are wrong.
QString ReadMode(const QStringList& args, int& i, TCliRequest& r) {
  if (i + 1 >= args.size()) return QStringLiteral("falta o modo depois de --capture");
  const QString name = args[++i];
  const std::optional<TCliMode> mode = ModeNamed(name);
  if (!mode) return QStringLiteral("modo desconhecido: %1").arg(Quote(name));
  r.Mode = *mode;
  const TArgument arg = ModeInfo(*mode).Argument;
  // A required argument may be negative ("-5,10,20,30"); an optional one is
  // there when the next word is not an option.
  const bool hasNext =
      i + 1 < args.size() && (arg != TArgument::OptionalWindow || !args[i + 1].startsWith(QLatin1Char('-')));
  switch (arg) {
    case TArgument::None: break;
    case TArgument::Size:
      // args[++i] runs only when hasNext holds, so the list is never read past its end. The step
      // also leaves i on the argument, and the caller's loop then goes on with the word after it.
      if (!hasNext || !ParseSize(args[++i], r))
        return QStringLiteral("%1 precisa de um tamanho LARGURAxALTURA (por exemplo 640x480)").arg(name);
      break;
    case TArgument::Rect:
      if (!hasNext || !ParseRect(args[++i], r))
        return QStringLiteral("%1 precisa de X,Y,LARGURA,ALTURA (por exemplo 10,20,640,480)").arg(name);
      break;
    case TArgument::OptionalWindow:
      // In "scroll -o a.png" the next word is an option, so nothing is consumed and r.Window keeps
      // its 0, which means a click chooses the window. "scroll 0x1A" falls through and is read
      // like the argument of handle.
      if (!hasNext) break;
      [[fallthrough]];
    case TArgument::Window: {
      // With handle as the last word the text is empty, neither parser accepts it, and the error
      // below covers this case as well.
      const QString text = hasNext ? args[++i] : QString();
      // A uuid leaves id empty, and an empty optional is never equal to 0, so the zero test
      // further down lets it through.
      const auto id = ParseWindowId(text);
      // KWin names a window by a uuid of its own (what pick prints there).
      const auto kwinId = arg == TArgument::Window ? ParseKWinWindowId(text) : std::nullopt;
      if (!id && !kwinId)
        return QStringLiteral("%1 precisa do número de uma janela (decimal ou 0x…)").arg(name);
      // Without a number scroll asks for a click; a 0 given is no window, not that.
      if (id == 0ul) return QStringLiteral("%1: 0 não é o número de nenhuma janela").arg(name);
      // At most one of the two fields is set: a number leaves KWinWindow empty, a uuid leaves
      // Window at 0. CaptureMode relies on this when it looks at KWinWindow first to choose the
      // kind of capture.
      r.Window = id.value_or(0);
      r.KWinWindow = kwinId.value_or(QString());
      break;
    }
  }
  return {};
}

// The option at args[i] other than --capture, --help and --version, leaving i
// on the last word read. False when it is none of ours; *error set when its
// value is wrong.
bool ReadOption(const QStringList& args, int& i, TCliRequest& r, QString* error) {
  const QString& a = args[i];
  QString v;
  // The value after the option.
  const auto value = [&](QString* into) {
    // The next word is taken whatever it looks like, which is how -o can receive a lone "-". When
    // there is none, i stays where it is.
    if (i + 1 >= args.size()) return false;
    *into = args[++i];
    return true;
  };
  if (a == QLatin1String("--delay") || a == QLatin1String("--monitor") ||
      a == QLatin1String("--scroll-mode")) {
    // n stays empty both when the value is missing and when it is no number, so one message serves
    // both. A 0 is accepted. Negative values are refused for --delay and --monitor, so the -1 that
    // Monitor starts with can't be typed. If an option is repeated, the last value stands.
    std::optional<int> n;
    if (!value(&v) || !(n = ParseInt(v)))
      *error = QStringLiteral("%1 precisa de um número inteiro").arg(a);
    else if (*n < 0 && a != QLatin1String("--scroll-mode"))
      *error = QStringLiteral("%1 não pode ser negativo").arg(a);
    else
      (a == QLatin1String("--delay")     ? r.DelayMs
       : a == QLatin1String("--monitor") ? r.Monitor
                                         : r.ScrollMode) = *n;
  } else if (a == QLatin1String("--exceptions")) {
    // Only the presence of a word is checked here; the file is opened when the scrolling capture
    // starts, and a failure to open it is reported then.
    if (!value(&r.ExceptionsFile)) *error = QStringLiteral("--exceptions precisa de um ficheiro");
  } else if (a == QLatin1String("-o") || a == QLatin1String("--output")) {
    if (!value(&v)) {
      *error = QStringLiteral("%1 precisa de um ficheiro (ou - para a saída padrão)").arg(a);
    } else if (v == QLatin1String("-")) {
      // "-" has to be recognised before the suffix test, which would refuse it for having none.
      r.Outputs.push_back(TCliOutput::Stdout);
    } else {
      // Only the last suffix counts, in any case: "foto.v2.PNG" gives "png". EncodeFor repeats
      // this choice and writes everything but png as JPEG, so a suffix newly admitted here would
      // yield JPEG data unless it is handled there too.
      const QString suffix = QFileInfo(v).suffix().toLower();
      if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg") &&
          suffix != QLatin1String("png")) {
        *error = QStringLiteral("%1: use um nome terminado em .jpg, .jpeg ou .png").arg(Quote(v));
      } else if (!r.OutputFile.isEmpty()) {
        *error = QStringLiteral("só um -o por comando");
      } else {
        // The path and the File entry are set together, so a File output has a name to write to.
        // There is room for one path, hence the refusal of a second; "-o a.png -o -" is still
        // fine, as standard output needs none.
        r.OutputFile = v;
        r.Outputs.push_back(TCliOutput::File);
      }
    }
  } else if (a == QLatin1String("--folder")) {
    // Outputs keeps the order in which the options were typed, and Deliver follows it except that
    // Open is moved to the end.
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
  } else {
    // Neither i nor *error has changed at this point, so the caller can still quote the unknown
    // word.
    return false;
  }
  // True also when *error was set: the word was ours, and a false here would make the caller
  // replace the precise message with "opção desconhecida".
  return true;
}

// What is wrong with a whole capture request, or an empty text.
QString RequestError(const TCliRequest& r) {
  // These rules wait until all the words are read because options may come before the mode: in
  // "--cursor --capture all" the mode is not yet known when --cursor is met.
  if (r.Client && r.Mode != TCliMode::Handle) return QStringLiteral("--client só vale com handle");
  if (r.Cursor && !ModeInfo(r.Mode).DrawsPointer)
    return QStringLiteral("--cursor só vale com desktop, all e window");
  if (r.Mode == TCliMode::Pick) {
    if (!r.Outputs.empty()) return QStringLiteral("pick escreve o número da janela, não uma imagem");
  } else if (r.Outputs.empty()) {
    return QStringLiteral("diga onde fica a imagem: -o FICHEIRO, --folder, --clipboard ou --open");
  }
  return {};
}

}  // namespace

// Words are handled from left to right and the first one that settles the matter ends the reading.
// "--help --delay x" therefore prints the help, while "--delay x --help" reports the bad delay.
TCliParse ParseCommandLine(const QStringList& args) {
  TCliParse out;
  TCliRequest& r = out.Request;
  bool capture = false;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.Action = TCliAction::Help;
      return out;
    }
    if (a == QLatin1String("--version")) {
      out.Action = TCliAction::Version;
      return out;
    }
    if (a == QLatin1String("--resident")) {
      if (args.size() == 1)
        out.Action = TCliAction::Resident;
      else
        out.Error = QStringLiteral("--resident não se junta a outras opções");
      return out;
    }
    if (a == QLatin1String("--capture")) {
      // From here on a stray word is an error even without a leading dash: "foo" is passed over
      // before --capture but refused after it.
      capture = true;
      out.Error = ReadMode(args, i, r);
    } else if (!ReadOption(args, i, r, &out.Error) && (capture || a.startsWith(QLatin1Char('-')))) {
      out.Error = QStringLiteral("opção desconhecida: %1").arg(Quote(a));
    }
    // Other words without --capture are left to the main window (Qt's own options).
    if (!out.Error.isEmpty()) return out;
  }
  // Action still has its initial RunGui, so an empty command line opens the main window. Options
  // that make sense only for a capture, such as --cursor alone, get an error rather than being
  // dropped silently.
  if (!capture) {
    if (!r.Outputs.empty() || r.DelayMs || r.Cursor || r.Info || r.NoHide || r.Client)
      out.Error = QStringLiteral("falta --capture MODO");
    return out;
  }
  out.Error = RequestError(r);
  // Action turns to Capture only when the request holds together. After an error it is still
  // RunGui, so callers have to look at Error before Action.
  if (out.Error.isEmpty()) out.Action = TCliAction::Capture;
  return out;
}

// The text is written by hand and not built from kModes, so a new mode or option needs its line
// here too; the static_assert does not cover it.
QString CommandLineHelp() {
  return QStringLiteral(
      "Utilização: lumeda-captura [--capture MODO [ARG] [opções]]\n"
      "            lumeda-captura --resident\n"
      "Sem argumentos abre a janela principal. Com --resident fica a correr sem\n"
      "janela e faz as capturas que a linha de comandos lhe pede (mais depressa).\n"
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

// The three words are the flag, the image path and the pipe's descriptor. RunCommandLine asks this
// before parsing, because ParseCommandLine would refuse the flag as an unknown option. The
// descriptor itself is checked by ServeClipboard.
bool IsClipboardKeeper(const QStringList& args) {
  return args.size() == 3 && args[0] == QLatin1String(kServeClipboard);
}

bool WritesStandardOutput(const TCliRequest& r) {
  // A picture on -o -, a path with --folder, a window id with pick.
  return r.Mode == TCliMode::Pick || std::any_of(r.Outputs.begin(), r.Outputs.end(), [](TCliOutput o) {
           return o == TCliOutput::Stdout || o == TCliOutput::Folder;
         });
}

bool StandardOutputUsable() {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  // fcntl gives -1 for a closed descriptor. The access mode is a small field and not a set of
  // independent bits, with O_RDONLY being 0 on Linux, so it has to be masked out and compared.
  return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// fflush reports what fails now, such as a full disk, and ferror what failed in an earlier write.
// WriteStdout ignores the result of fwrite and depends on both tests.
void FlushStandardOutput() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw TCliError(QStringLiteral("não foi possível escrever na saída padrão"));
}

QStringList Arguments(int argc, char** argv) {
  QStringList args;
  // Starting at 1 leaves out the program's name, so a command without arguments gives an empty
  // list.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

std::optional<int> AnswerCommandLine(const TCliParse& parsed) {
  // The error goes first because a failed parse can leave any harmless-looking Action behind,
  // RunGui above all.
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
    case TCliAction::Capture:
    case TCliAction::Resident: break;
  }
  // The caller tells the three remaining actions apart by parsed.Action.
  return std::nullopt;
}

// Messages go to standard error so that they never mix with a PNG or a path being written to
// standard output.
void PrintError(const QString& text) { std::fprintf(stderr, "lumeda-captura: %s\n", qPrintable(text)); }

QString NoPictureText() { return QStringLiteral("a captura não deu imagem"); }

void WriteFileAtomically(const QString& path, const TFileWriter& write) {
  QString error;
  // The third argument selects platform's function, which returns false and fills in error; that
  // text becomes the exception's, and RunCommandLine prints it and exits with kExitError.
  if (!::WriteFileAtomically(path, write, &error)) throw TCliError(error);
}
