// The Debian package (scripts/package), made from this build's outputs: what
// lintian, appstreamcli and desktop-file-validate say of it, and the program
// unpacked from it capturing exactly the screen. Beside it, the manual pages
// and the bash completion against the options --help lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <set>

#include "app/CommandLine.h"
#include "platform/Screen.h"
#include "support/CaptureFixtures.h"

namespace {

const QString kSource = QStringLiteral(LUMEDA_SOURCE_DIR);
// The build hands in both values as macros, so the tests compare the package and the hand-kept
// texts with the version being built.
const QString kVersion = QStringLiteral(LUMEDA_VERSION);

struct TRun {
  // Stays -1 when the program never started, and is set to -1 when it crashed, so a test that asks
  // for 0 fails in both cases.
  int status = -1;
  QString out, err;
};

TRun RunTool(const QString& program, const QStringList& args, const QString& workDir = {}) {
  QProcess p;
  if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
  p.start(program, args);
  TRun r;
  // A program that did not start within ten seconds returns here with empty output and status -1.
  if (!p.waitForStarted(10000)) return r;
  // Events keep flowing while lintian takes its time.
  fixtures::WaitFor([&] { return p.state() == QProcess::NotRunning; }, 240000);
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// A file that cannot be opened reads as empty text, so the contains and startsWith checks on it
// fail rather than crash.
QString ReadText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The words --help lists: the modes (the first word of each line under
// "Modos:", "icon16|icon32|icon48" split) and every option it names.
struct THelpWords {
  std::set<QString> modes, options;
};

// Goes through the help once by line for the modes and once as a whole for the options. Sets make
// repeated words count once and let the result be compared with what bash completes.
THelpWords HelpWords() {
  THelpWords words;
  const QString help = CommandLineHelp();
  bool inModes = false;
  for (const QString& line : help.split('\n')) {
    // The heading switches the list on and a blank line switches it off; other lines leave it as
    // it is.
    if (line.isEmpty() || line == QLatin1String("Modos:")) inModes = !line.isEmpty();
    const QString first = line.trimmed().section(' ', 0, 0);
    // The heading is not indented, so it is not taken for a mode, and neither is an indented line
    // that opens with a bracket. A line starting "icon16|icon32|icon48" gives three modes.
    if (inModes && line.startsWith(QLatin1String("  ")) && !first.startsWith('('))
      for (const QString& mode : first.split('|')) words.modes.insert(mode);
  }
  // The lookbehind stops a match from starting inside a word: "--scroll-mode" is found once,
  // whole, and its "-mode" is not found again.
  static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[a-z][a-z-]*)"));
  for (auto m = option.globalMatch(help); m.hasNext();) words.options.insert(m.next().captured(1));
  return words;
}

// Whether text holds word as a word of its own.
bool HoldsWord(const QString& text, const QString& word) {
  // Hyphens count as part of a word, so "-o" is not found inside "--folder" or "-only". The escape
  // keeps characters of the word from acting as a pattern.
  return text.contains(QRegularExpression("(?<![\\w-])" + QRegularExpression::escape(word) + "(?![\\w-])"));
}

// The words bash completes for a command line typed so far (the cursor at
// its end, after a space when it ends in one), run in workDir.
std::set<QString> Completions(const QString& typed, const QString& workDir) {
  // Empty parts are kept on purpose: "lumeda-captura --capture " gives three words, the last one
  // empty, so COMP_CWORD becomes 2 and bash completes a new word.
  QStringList words = typed.split(' ');
  QString script = QStringLiteral(
      "source /usr/share/bash-completion/bash_completion\n"
      "source '%1/packaging/lumeda-captura.bash'\n"
      "COMP_WORDS=(%2)\nCOMP_CWORD=%3\nCOMP_LINE='%4'\nCOMP_POINT=${#COMP_LINE}\n"
      "_lumeda_captura\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n");
  // The quotes keep an empty word as an element of the array. The typed line itself must hold no
  // single quote, or it would end the quoting early.
  QStringList quoted;
  for (const QString& w : words) quoted << QStringLiteral("'%1'").arg(w);
  // The first call fills %1 and %2 together; the next two fill the lowest marker left, %3 and then
  // %4.
  script = script.arg(kSource, quoted.join(' ')).arg(words.size() - 1).arg(typed);
  const TRun r = RunTool("bash", {"-c", script}, workDir);
  // EXPECT, since ASSERT can only be used in a function that returns nothing.
  EXPECT_EQ(r.status, 0) << r.err.toStdString();
  std::set<QString> out;
  // With no completions printf still prints one blank line; skipping empty parts turns that into
  // an empty set.
  for (const QString& w : r.out.split('\n', Qt::SkipEmptyParts)) out.insert(w);
  return out;
}

// Building the package is slow, so it is made and unpacked once and the static members share it
// among the tests, which only read it.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    const TRun made = RunTool(kSource + "/scripts/package", {"--from", LUMEDA_BUILD_DIR, dir_->path()});
    made_ = made.status == 0 ? QString() : made.err + made.out;
    // The script's last line of output is taken as the path of the package. Without trimming
    // first, the final newline would make the last section empty.
    deb_ = made.out.trimmed().section('\n', -1);
    root_ = dir_->filePath("root");
    if (made_.isEmpty()) {
      const TRun x = RunTool("dpkg", {"-x", deb_, root_});
      if (x.status != 0) made_ = "dpkg -x: " + x.err;
    }
  }
  static void TearDownTestSuite() { dir_.reset(); }
  // A failed ASSERT here keeps the test body from running, so each test reports why there is no
  // package instead of failing on missing files.
  void SetUp() override { ASSERT_TRUE(made_.isEmpty()) << made_.toStdString(); }

  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline QString made_;  // why there is no package; empty when there is
  static inline QString deb_, root_;
};

}  // namespace

TEST_F(DebianPackage, HoldsTheProgramUnderUsrNamedAfterTheVersion) {
  // Asked of dpkg, so the expected file name fits the machine the test runs on, such as one ending
  // in _amd64.deb.
  const QString arch = RunTool("dpkg", {"--print-architecture"}).out.trimmed();
  EXPECT_EQ(QFileInfo(deb_).fileName(), QStringLiteral("lumeda-captura_%1_%2.deb").arg(kVersion, arch));
  EXPECT_EQ(RunTool("dpkg-deb", {"-f", deb_, "Version"}).out.trimmed(), kVersion);
  // Computed by dpkg-shlibdeps from the executable and its library.
  const QString depends = RunTool("dpkg-deb", {"-f", deb_, "Depends"}).out;
  // Part of a name is enough, so version bounds and suffixes do not matter: "libqt6core6t64 (>=
  // 6.4)" also holds "libqt6core6".
  for (const char* library : {"libqt6core6", "libqt6widgets6", "libjpeg62-turbo", "libsqlite3-0", "libx11-6"})
    EXPECT_TRUE(depends.contains(library)) << library << " in " << depends.toStdString();
  for (const char* path :
       {"usr/bin/lumeda-captura", "usr/lib/lumeda-captura/liblumeda-captura-full.so",
        "usr/share/applications/lumeda-captura.desktop",
        "usr/share/icons/hicolor/scalable/apps/lumeda-captura.svg", "usr/share/man/man1/lumeda-captura.1.gz",
        "usr/share/man/pt/man1/lumeda-captura.1.gz", "usr/share/metainfo/pt.lumeda.captura.metainfo.xml",
        "usr/share/bash-completion/completions/lumeda-captura", "usr/share/doc/lumeda-captura/copyright",
        "usr/share/doc/lumeda-captura/changelog.gz",
        "usr/share/lumeda-captura/lumeda-captura-resident.desktop"})
    EXPECT_TRUE(QFileInfo::exists(root_ + "/" + path)) << path;
  // The version is told in three more places, each kept by hand.
  EXPECT_TRUE(ReadText(kSource + "/packaging/changelog").startsWith("lumeda-captura (" + kVersion + ")"));
  EXPECT_TRUE(ReadText(kSource + "/packaging/pt.lumeda.captura.metainfo.xml")
                  .contains("<release version=\"" + kVersion + "\""));
  for (const char* page : {"lumeda-captura.1", "lumeda-captura.pt.1"})
    EXPECT_TRUE(ReadText(kSource + "/packaging/" + page).contains("\"Lumeda Captura " + kVersion + "\""))
        << page;
}

TEST_F(DebianPackage, LintianFindsNoErrorAndOnlyTheWarningsTheReadmeNames) {
  const TRun lintian = RunTool("lintian", {"--fail-on", "error,warning", deb_});
  // Every tag lintian reports at warning level or above is listed, with its reason, in the README.
  const QString readme = ReadText(kSource + "/README.md");
  // A line "W: lumeda-captura: some-tag details" gives "W" and "some-tag". The multiline option
  // lets ^ match at the start of each line, not just of the whole output.
  static const QRegularExpression tag(QStringLiteral("^([EW]): lumeda-captura[^:]*: (\\S+)"),
                                      QRegularExpression::MultilineOption);
  bool anyWarning = false;
  for (auto m = tag.globalMatch(lintian.out); m.hasNext();) {
    const auto match = m.next();
    EXPECT_EQ(match.captured(1), "W") << match.captured(0).toStdString();
    EXPECT_TRUE(readme.contains("`" + match.captured(2) + "`")) << match.captured(0).toStdString();
    anyWarning = true;
  }
  // A failing status is accepted only when a warning or error was read from the output. Otherwise
  // a lintian that never ran, with status -1 and no tags, would pass.
  EXPECT_TRUE(lintian.status == 0 || anyWarning) << lintian.out.toStdString() << lintian.err.toStdString();
}

TEST_F(DebianPackage, MetadataPassesTheValidators) {
  const TRun appstream =
      RunTool("appstreamcli", {"validate", "--no-net", "--strict", "--pedantic",
                               root_ + "/usr/share/metainfo/pt.lumeda.captura.metainfo.xml"});
  EXPECT_EQ(appstream.status, 0) << appstream.out.toStdString() << appstream.err.toStdString();
  const TRun desktop =
      RunTool("desktop-file-validate", {root_ + "/usr/share/applications/lumeda-captura.desktop"});
  EXPECT_EQ(desktop.status, 0) << desktop.out.toStdString();
  // The validator can print warnings and still exit with 0, so its output must be empty too.
  EXPECT_TRUE(desktop.out.trimmed().isEmpty()) << desktop.out.toStdString();
}

TEST_F(DebianPackage, UnpackedProgramCapturesTheScreenExactly) {
  fixtures::PatternWindow pattern(7);
  fixtures::ShowAt(&pattern, QRect(200, 150, 500, 300));
  const TRect monitor = platform::Monitors()[0];
  // Taken while the pattern window is up; the window has to stay unchanged until the last capture
  // below.
  const QImage expected = fixtures::Reference(monitor);
  const QString program = root_ + "/usr/bin/lumeda-captura";
  // desktop runs in the executable; monitor-region in the library it loads from beside itself.
  const QStringList modes[] = {
      {"desktop"},
      {"monitor-region", QStringLiteral("0,0,%1,%2").arg(monitor.Width()).arg(monitor.Height()), "--monitor",
       "0"},
  };
  for (const QStringList& mode : modes) {
    // The relative name x.png lands in the working directory given here, the suite's temporary
    // folder.
    const TRun r =
        RunTool(program, QStringList{"--capture"} + mode + QStringList{"-o", "x.png"}, dir_->path());
    ASSERT_EQ(r.status, 0) << mode[0].toStdString() << ": " << r.err.toStdString();
    // Images of different formats compare unequal, hence the conversion. A plain == keeps a
    // failure from printing the pictures.
    EXPECT_TRUE(QImage(dir_->filePath("x.png")).convertToFormat(QImage::Format_RGB32) == expected)
        << mode[0].toStdString();
    // Otherwise a second capture that wrote nothing would be judged by the first one's picture.
    QFile::remove(dir_->filePath("x.png"));
  }
}

TEST(ManPagesAndCompletion, KnowEveryModeAndOptionOfTheHelp) {
  const THelpWords help = HelpWords();
  // If the layout of the help changed and HelpWords found nothing, the loops below would pass
  // without checking a word; these lower limits prevent that.
  ASSERT_GE(help.modes.size(), 16u);
  ASSERT_GE(help.options.size(), 12u);
  for (const char* page : {"lumeda-captura.1", "lumeda-captura.pt.1"}) {
    // The manual sources write a hyphen as "\-", which would hide every option from the search.
    const QString text =
        ReadText(kSource + "/packaging/" + page).replace(QLatin1String("\\-"), QLatin1String("-"));
    for (const auto* words : {&help.modes, &help.options})
      for (const QString& word : *words)
        EXPECT_TRUE(HoldsWord(text, word)) << page << " lacks " << word.toStdString();
  }
  QTemporaryDir dir;
  EXPECT_EQ(Completions("lumeda-captura --capture ", dir.path()), help.modes);
  const std::set<QString> options = Completions("lumeda-captura -", dir.path());
  // The modes must match exactly, but the completion may offer more options than the help names.
  for (const QString& option : help.options) EXPECT_TRUE(options.count(option)) << option.toStdString();
}

TEST(ManPagesAndCompletion, CompleteEachArgumentByItsKind) {
  QTemporaryDir dir;
  // Opening for writing is enough to create the empty files that the completion will list.
  for (const char* name : {"a.png", "b.jpg", "c.txt"}) QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir("sub");
  struct Case {
    QString typed;
    std::set<QString> expected;
  };
  // After -o only pictures and folders are offered, so c.txt is missing there, while --exceptions
  // offers it too. An empty set means that nothing may be suggested, as for a free number or a
  // region.
  const Case cases[] = {
      {"lumeda-captura --capture ar", {"area"}},
      {"lumeda-captura --capture region ", {}},
      {"lumeda-captura --capture handle ", {}},
      {"lumeda-captura --capture desktop -o ", {"a.png", "b.jpg", "sub"}},
      {"lumeda-captura --capture desktop --exceptions ", {"a.png", "b.jpg", "c.txt", "sub"}},
      {"lumeda-captura --scroll-mode ", {"0", "1", "2", "3"}},
      {"lumeda-captura --delay ", {}},
      {"lumeda-captura --capture desktop --fo", {"--folder"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Completions(c.typed, dir.path()), c.expected) << c.typed.toStdString();
}
