// The desktop entry: valid for desktop environments, naming the installed
// program in full with KWin's key for its screenshot interface, and each of
// its actions (the commands a shortcut key is bound to) is a capture the
// command line runs; the resident instance's autostart entry likewise.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include "app/CommandLine.h"

namespace {

// Parses desktop entry files into nested maps and compares them with what the program accepts.
// ReadEntry does the parsing for the key checks, while the validator test hands the file paths to
// an external tool. Exec lines are split on spaces, stripped of the program name and passed to
// ParseCommandLine, so an entry and the command line cannot drift apart unnoticed. Each test reads
// its file afresh and shares no changing state.
const QString kEntry = QStringLiteral(LUMEDA_DESKTOP_ENTRY);
const QString kAutostart = QStringLiteral(LUMEDA_SOURCE_DIR "/packaging/lumeda-captura-resident.desktop");

// group name -> key -> value
std::map<QString, std::map<QString, QString>> ReadEntry(const QString& path = kEntry) {
  std::map<QString, std::map<QString, QString>> groups;
  QFile f(path);
  // An unreadable file gives an empty map, so callers fail on their value checks.
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QString group;
  for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
    // Dropping both brackets turns "[Desktop Entry]" into "Desktop Entry". Other lines split at
    // the first '=', so a value may contain more of them; lines without one, or with an empty key,
    // are skipped.
    if (line.startsWith('['))
      group = line.mid(1, line.size() - 2);
    else if (const qsizetype eq = line.indexOf('='); eq > 0)
      groups[group][line.left(eq)] = line.mid(eq + 1);
  }
  return groups;
}

}  // namespace

TEST(DesktopEntry, PassesTheValidator) {
  for (const QString& entry : {kEntry, kAutostart}) {
    QProcess validate;
    validate.start("desktop-file-validate", {entry});
    ASSERT_TRUE(validate.waitForFinished(10000)) << "desktop-file-validate did not run";
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    // The validator can print warnings and still exit with 0, so silence is required too.
    EXPECT_TRUE(validate.readAllStandardOutput().trimmed().isEmpty()) << entry.toStdString();
  }
}

TEST(DesktopEntry, TheAutostartEntryStartsTheResidentInstanceOutOfMenus) {
  auto entry = ReadEntry(kAutostart)["Desktop Entry"];
  EXPECT_EQ(entry["NoDisplay"], "true");
  QStringList args = entry["Exec"].split(' ', Qt::SkipEmptyParts);
  // takeFirst needs a non-empty list, so a missing Exec must stop the test here.
  ASSERT_FALSE(args.isEmpty());
  EXPECT_EQ(args.takeFirst(), "lumeda-captura");
  EXPECT_EQ(ParseCommandLine(args).Action, TCliAction::Resident);
}

TEST(DesktopEntry, NamesTheInstalledProgramForKWinsScreenshots) {
  auto groups = ReadEntry();
  EXPECT_EQ(groups["Desktop Entry"]["Exec"], LUMEDA_INSTALLED_PROGRAM);
  EXPECT_TRUE(QStringLiteral(LUMEDA_INSTALLED_PROGRAM).startsWith('/'));
  EXPECT_EQ(groups["Desktop Entry"]["X-KDE-DBUS-Restricted-Interfaces"], "org.kde.KWin.ScreenShot2");
}

TEST(DesktopEntry, EachActionCapturesItsModeIntoANewTab) {
  auto groups = ReadEntry();
  // The match is exact, including order and the final semicolon; a new action must also join the
  // loop below.
  ASSERT_EQ(groups["Desktop Entry"]["Actions"], "area;desktop;window;");
  for (const QString mode : {"area", "desktop", "window"}) {
    SCOPED_TRACE(mode.toStdString());
    // Indexing creates a missing group as empty, which then fails the Name check.
    auto& action = groups["Desktop Action " + mode];
    EXPECT_FALSE(action["Name"].isEmpty());
    QStringList args = action["Exec"].split(' ', Qt::SkipEmptyParts);
    ASSERT_FALSE(args.isEmpty());
    EXPECT_EQ(args.takeFirst(), "lumeda-captura");
    const TCliParse parse = ParseCommandLine(args);
    EXPECT_TRUE(parse.Error.isEmpty()) << parse.Error.toStdString();
    EXPECT_EQ(parse.Action, TCliAction::Capture);
    EXPECT_EQ(ModeName(parse.Request.Mode), mode);
    EXPECT_EQ(parse.Request.Outputs, std::vector<TCliOutput>{TCliOutput::Open});
  }
}
