/*
 * Checks how pictures are saved under the lowest free IMG number and how a file is written whole
 * over a path. Each test works in a temporary folder of its own and afterwards looks at names,
 * contents and left-over files there, hidden ones included. Races, kills, signals and a full disk
 * are played out with forked children, and pipes tell the parent when a child has reached the
 * wanted point or what it got. Payload makes contents that can be rebuilt from a tag and a size,
 * so damage and loss both show.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <set>
#include <vector>

#include "PictureFixtures.h"
#include "platform/FileSave.h"

using namespace fixtures;

namespace {

// Every entry of a folder, hidden ones included (a left-over temporary file
// would be hidden).
QStringList Entries(const QString& dir) {
  // The System filter also lists links whose target is missing. Sorting by name lets callers
  // compare the result with a fixed list.
  QStringList list =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  return list;
}

// The bytes depend only on tag and size, and the tag stands in front as text: Payload(7, n) starts
// with "7:" and is n + 2 bytes long.
QByteArray Payload(int tag, int size) {
  QByteArray bytes(size, '\0');
  // The first term repeats every 256 bytes; mixing in i >> 8 makes neighbouring blocks differ, so
  // a lost or shifted block is noticed. i * 31 must fit an int, which holds for the largest size
  // used here, 48 MiB.
  for (int i = 0; i < size; ++i) bytes[i] = char((i * 31 + tag * 7) ^ (i >> 8));
  return QByteArray::number(tag) + ':' + bytes;
}

// GoogleTest makes a new fixture object for each test, so every test starts with an empty folder
// that is removed at its end.
class FileSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Folder() const { return dir_.path() + "/"; }
  void Put(const QString& name, const QByteArray& bytes = "existing") {
    ASSERT_TRUE(WriteFile(dir_.path() + "/" + name, bytes));
  }
  QTemporaryDir dir_;
};

}  // namespace

TEST_F(FileSaveTest, TakesTheLowestFreeNumberFromTheFirstOne) {
  struct Case {
    std::vector<int> existing;
    int first;
    QString expected;
  };
  // Numbers below the first one are ignored: with 0 present and a start at 1 the result is 1. The
  // set 9, 10, 11 must lead to 12, which an order by text, with "10" before "9", could get wrong.
  const std::vector<Case> cases = {
      {{}, 0, "IMG_0.jpg"},           {{0, 2}, 0, "IMG_1.jpg"}, {{0, 1, 2}, 0, "IMG_3.jpg"},
      {{}, 1, "IMG_1.jpg"},           {{1, 3}, 1, "IMG_2.jpg"}, {{0}, 1, "IMG_1.jpg"},
      {{9, 10, 11}, 9, "IMG_12.jpg"}, {{5}, 0, "IMG_0.jpg"},
  };
  const QByteArray bytes = Payload(1, 5000);
  for (const Case& c : cases) {
    // A folder for each case, so that the files of one do not take numbers from the next.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int n : c.existing)
      ASSERT_TRUE(WriteFile(dir.path() + QString("/IMG_%1.jpg").arg(n), "old" + QByteArray::number(n)));
    SCOPED_TRACE(c.expected.toStdString());
    const TSaveResult r = SaveNewImageFile(dir.path() + "/", c.first, bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.fileName, c.expected);
    EXPECT_EQ(r.path, dir.path() + "/" + c.expected);
    EXPECT_TRUE(ReadFile(r.path) == bytes);
    for (int n : c.existing)  // nothing overwritten
      EXPECT_EQ(ReadFile(dir.path() + QString("/IMG_%1.jpg").arg(n)), "old" + QByteArray::number(n));
    EXPECT_EQ(Entries(dir.path()).size(), qsizetype(c.existing.size() + 1));  // no temporary left
  }
}

TEST_F(FileSaveTest, SuccessiveSavesFillGapsThenCountOn) {
  Put("IMG_0.jpg");
  Put("IMG_2.jpg");
  EXPECT_EQ(SaveNewImageFile(Folder(), 0, "a").fileName, "IMG_1.jpg");
  EXPECT_EQ(SaveNewImageFile(Folder(), 0, "b").fileName, "IMG_3.jpg");
  // A folder given without its trailing separator works the same.
  EXPECT_EQ(SaveNewImageFile(dir_.path(), 0, "c").fileName, "IMG_4.jpg");
}

TEST_F(FileSaveTest, NamesTakenByFoldersOrLinksAreSkippedAndLeftAlone) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("IMG_0.jpg"));
  const QString outside = dir_.path() + "/outside-target";
  // The link points at nothing, so a check that follows links would call IMG_1.jpg free, and an
  // ordinary write would create the target.
  ASSERT_EQ(
      ::symlink(outside.toLocal8Bit().constData(), (dir_.path() + "/IMG_1.jpg").toLocal8Bit().constData()),
      0);
  const TSaveResult r = SaveNewImageFile(Folder(), 0, "data");
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.fileName, "IMG_2.jpg");
  EXPECT_FALSE(QFileInfo::exists(outside));  // nothing written through the dangling link
  EXPECT_TRUE(QFileInfo(dir_.path() + "/IMG_0.jpg").isDir());
}

TEST_F(FileSaveTest, ANameTakenBetweenSearchAndWriteMovesOnAndOverwritesNothing) {
  std::vector<QString> raced;
  const QByteArray bytes = Payload(2, 20000);
  const TSaveResult r = SaveNewImageFile(Folder(), 0, bytes, [&](const QString& candidate) {
    // The callback gets each candidate path before it is written. It stops after two, since taking
    // every candidate would leave no name to find; the third, IMG_2.jpg, stays free.
    if (raced.size() < 2) {  // another program grabs the name twice in a row
      raced.push_back(candidate);
      ASSERT_TRUE(WriteFile(candidate, "theirs"));
    }
  });
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  ASSERT_EQ(raced.size(), 2u);
  EXPECT_EQ(raced[0], Folder() + "IMG_0.jpg");
  EXPECT_EQ(raced[1], Folder() + "IMG_1.jpg");
  EXPECT_EQ(r.fileName, "IMG_2.jpg");
  EXPECT_EQ(ReadFile(Folder() + "IMG_0.jpg"), "theirs");
  EXPECT_EQ(ReadFile(Folder() + "IMG_1.jpg"), "theirs");
  EXPECT_TRUE(ReadFile(r.path) == bytes);
  EXPECT_EQ(Entries(dir_.path()), (QStringList{"IMG_0.jpg", "IMG_1.jpg", "IMG_2.jpg"}));
}

TEST_F(FileSaveTest, EmptyDataIsNotWritten) {
  const TSaveResult r = SaveNewImageFile(Folder(), 0, QByteArray());
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.isEmpty());
  EXPECT_TRUE(Entries(dir_.path()).isEmpty());
}

TEST_F(FileSaveTest, UnusableFoldersGiveAClearErrorAndLeaveNothing) {
  // Root ignores permission bits, so use failures that hold for root too.
  Put("plainfile");
  const QString removed = dir_.path() + "/removed/";
  ASSERT_TRUE(QDir(dir_.path()).mkdir("removed"));
  ASSERT_TRUE(QDir(dir_.path()).rmdir("removed"));
  struct Case {
    const char* name;
    QString folder;
  };
  // Each folder must be refused with a message and an empty path, and nothing may appear beside
  // plainfile, not even under a shortened or similar name.
  const std::vector<Case> cases = {
      {"removed folder", removed},
      {"parent is a file", dir_.path() + "/plainfile/sub/"},
      {"folder is a file", dir_.path() + "/plainfile/"},
      {"no folder chosen", QString()},
      // Another program's text in the settings: a NUL would cut the path short
      // at "<dir>/a", a replacement character names a look-alike folder.
      {"NUL inside the name", dir_.path() + "/a" + QChar(0) + "b/"},
      {"name read from a non-UTF-8 folder", dir_.path() + "/caf" + QChar(QChar::ReplacementCharacter) + "/"},
      {"relative folder", "plainfile/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSaveResult r = SaveNewImageFile(c.folder, 0, "picture bytes");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(r.path.isEmpty());
    EXPECT_EQ(Entries(dir_.path()), QStringList{"plainfile"});
  }
  // The message has to name the folder and carry the system's own reason, here that it does not
  // exist.
  const TSaveResult r = SaveNewImageFile(removed, 0, "x");
  EXPECT_TRUE(r.error.contains(dir_.path() + "/removed")) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QString::fromLocal8Bit(strerror(ENOENT)))) << r.error.toStdString();
}

TEST_F(FileSaveTest, TheFreeNameSearchEndsInAnErrorWhenNoNameIsLeft) {
  Put("IMG_9223372036854775807.jpg");
  // The only candidate is the largest 64-bit number and it is taken, so the search must stop there
  // instead of overflowing to a negative number.
  const TSaveResult r = SaveNewImageFile(Folder(), INT64_MAX, "picture bytes");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.contains("nenhum nome livre")) << r.error.toStdString();
  EXPECT_EQ(Entries(dir_.path()), QStringList{"IMG_9223372036854775807.jpg"});
}

TEST_F(FileSaveTest, LongFolderNamesAreElidedInMessages) {
  const QString folder = dir_.path() + "/" + QString(5600, 'p') + "/";
  const TSaveResult r = SaveNewImageFile(folder, 0, "picture bytes");
  EXPECT_FALSE(r.ok);
  // The folder name alone has 5600 characters, so a message under 300 must have cut it; the
  // character 0x2026 is the ellipsis that marks the cut.
  EXPECT_LT(r.error.size(), 300) << r.error.toStdString();
  EXPECT_TRUE(r.error.contains(QChar(0x2026)));
}

TEST_F(FileSaveTest, ASaveKilledAtAnyMomentLeavesNoTemporaryFile) {
  constexpr int kKills = 12;
  // Large enough that writing takes a while and the kill mostly falls inside it. It is built
  // before the fork so that the child spends its time saving.
  const QByteArray payload = Payload(7, 48 << 20);
  for (int i = 0; i < kKills; ++i) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      // The child saves over and over until it is killed, and it writes a byte just before each
      // save. The parent waits for the first byte only.
      for (;;) {
        (void)!::write(ready[1], "s", 1);
        (void)SaveNewImageFile(Folder(), 0, payload);
      }
    }
    ::close(ready[1]);
    char c;
    // Killed right as a save starts, i.e. mostly while the picture is written.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(pid, SIGKILL);
    ::close(ready[0]);
    int status = 0;
    // Waiting for the child makes sure it is gone before the next round and before the folder is
    // looked at.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  for (const QString& name : Entries(dir_.path())) {
    // A save that finished before the kill is allowed to stay, but then under its final name and
    // with all its bytes.
    EXPECT_TRUE(name.startsWith("IMG_") && name.endsWith(".jpg")) << name.toStdString();
    EXPECT_TRUE(ReadFile(Folder() + name) == payload) << name.toStdString() << " incomplete";
  }
}

TEST_F(FileSaveTest, StaleTemporaryFilesOfGoneWritersAreRemoved) {
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  // Until it is waited for, an ended child still holds its process number; after this the number
  // belongs to no running process, unless the system hands it out again.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const auto name = [](pid_t pid, const char* tail = "0123456789abcdef") {
    return QString(".IMG_%1_%2.tmp").arg(pid).arg(tail);
  };
  struct Case {
    QString name;
    bool old;
    bool removed;
  };
  // Only the first file meets all the conditions: writer gone, old, and a name of the right form.
  // Each of the others misses at least one and must stay.
  const std::vector<Case> cases = {
      {name(gone), true, true},
      {name(gone, "fedcba9876543210"), false, false},  // may be another machine's save at work
      {name(::getpid()), true, false},
      {name(gone, "xyz"), true, false},
      {"IMG_0.jpg", true, false},
  };
  for (const Case& c : cases) {
    Put(c.name);
    if (c.old) {
      // Access and write time are set to a moment in 2001, far older than any save still at work.
      const struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
      ASSERT_EQ(::utimes(QFile::encodeName(Folder() + c.name).constData(), times), 0);
    }
  }
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir_.path()), 1);
  for (const Case& c : cases)
    EXPECT_EQ(QFileInfo::exists(Folder() + c.name), !c.removed) << c.name.toStdString();
}

TEST_F(FileSaveTest, AFullDiskLeavesNoPartialFile) {
  // The file-size limit makes writes fail the way a full disk does, also for root.
  int pipefd[2];
  // Brings the child's result back to the parent: "OK" or the error text.
  ASSERT_EQ(::pipe(pipefd), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The limit is set in a child so that it does not hold for the rest of the test program.
  if (pid == 0) {
    ::close(pipefd[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // The payload has 100002 bytes, so writing must fail once 4096 are in the file. With SIGXFSZ
    // ignored, the write reports EFBIG instead of ending the process.
    struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const TSaveResult r = SaveNewImageFile(Folder(), 0, Payload(3, 100000));
    const QByteArray text = (r.ok ? QByteArray("OK") : r.error.toUtf8());
    (void)!::write(pipefd[1], text.constData(), size_t(text.size()));
    ::_exit(0);
  }
  ::close(pipefd[1]);
  // The parent has closed its own writing end, so the loop below ends when the child exits; with
  // that end open, read would wait forever.
  QByteArray text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) text.append(buf, n);
  ::close(pipefd[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_NE(text, "OK");
  EXPECT_TRUE(text.contains(strerror(EFBIG))) << text.toStdString();
  EXPECT_TRUE(Entries(dir_.path()).isEmpty()) << Entries(dir_.path()).join(' ').toStdString();
}

TEST_F(FileSaveTest, SavedFilesGetTheUsualPermissions) {
  // Fixes the mask, so that the expected mode does not depend on who runs the test: 0666 without
  // 022 is 0644. It is put back before the first ASSERT, which could leave the test early.
  const mode_t old = ::umask(022);
  const TSaveResult r = SaveNewImageFile(Folder(), 0, "abc");
  ::umask(old);
  ASSERT_TRUE(r.ok);
  struct stat st;
  ASSERT_EQ(::stat(QFile::encodeName(r.path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_nlink, 1u);  // the temporary name is gone
}

TEST_F(FileSaveTest, TwoProgramsSavingIntoOneFolderLoseNothing) {
  constexpr int kPerProcess = 50;
  // Used as a starting gate: nothing is ever written to it, and both children wait in read until
  // the last writing end is closed.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)!::read(go[0], &c, 1);  // start together
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        // The tags run from 0 to 49 and from 1000 to 1049, so no two pictures are alike.
        const int tag = p * 1000 + i;
        // Sizes vary from 2000 to 20000 bytes and follow from the tag: 1003 % 7 is 2, which gives
        // 8000. The check below can therefore rebuild each payload from its tag alone.
        if (!SaveNewImageFile(Folder(), 0, Payload(tag, 2000 + (tag % 7) * 3000)).ok) ++failures;
      }
      ::_exit(failures);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // releases both
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    // The exit status is the number of failed saves, at most 50, so it fits the eight bits an exit
    // status has.
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const QStringList entries = Entries(dir_.path());
  EXPECT_EQ(entries.size(), 2 * kPerProcess) << entries.join(' ').toStdString();
  std::set<int> tags;
  for (int n = 0; n < 2 * kPerProcess; ++n) {
    // Reading IMG_0 to IMG_99 by number also shows that the two programs left no gap.
    const QByteArray bytes = ReadFile(Folder() + QString("IMG_%1.jpg").arg(n));
    const int tag = bytes.left(bytes.indexOf(':')).toInt();
    EXPECT_TRUE(bytes == Payload(tag, 2000 + (tag % 7) * 3000)) << "IMG_" << n << " damaged";
    tags.insert(tag);
  }
  // A picture saved twice in place of another would keep the file count right but leave fewer
  // different tags.
  EXPECT_EQ(tags.size(), size_t(2 * kPerProcess));  // every picture saved once
}

// Writing a file whole over an existing one or a new name: what the reader
// finds afterwards, in each case, and that no temporary file stays behind.
TEST_F(FileSaveTest, AFileWrittenWholeReplacesItOrLeavesItAsItWas) {
  struct Case {
    const char* what;
    bool existing;  // a file of mode 0600 is there first
    bool writerFails;
    const char* expectedContent;
    mode_t expectedMode;
  };
  // The mask of 022 gives a new file 0644, while a replaced one must keep its 0600. A null content
  // means that no file may exist afterwards.
  const Case cases[] = {
      {"new file", false, false, "new", 0644},
      {"replaced file keeps its mode", true, false, "new", 0600},
      {"failing writer keeps the old file", true, true, "old", 0600},
      {"failing writer leaves no new file", false, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir_.path() + "/out.png";
    // All cases use the same path, so the file of the case before has to go first.
    QFile::remove(path);
    if (c.existing) {
      Put("out.png", "old");
      ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    }
    const mode_t old = ::umask(022);
    QString error;
    // The writer gets an open file and tells of failure by returning false, with its reason in the
    // second argument; the path is then expected in front of that reason.
    const bool ok = WriteFileAtomically(
        path,
        [&](std::FILE* file, QString* why) {
          if (c.writerFails) *why = QStringLiteral("no picture");
          return !c.writerFails && std::fputs("new", file) >= 0;
        },
        &error);
    ::umask(old);
    EXPECT_EQ(ok, !c.writerFails);
    if (c.writerFails) {
      EXPECT_EQ(error, path + ": no picture");
    }
    if (c.expectedContent) {
      EXPECT_EQ(ReadFile(path), QByteArray(c.expectedContent));
      struct stat st;
      ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, c.expectedMode);
      EXPECT_EQ(Entries(dir_.path()), QStringList{"out.png"});
    } else {
      EXPECT_TRUE(Entries(dir_.path()).isEmpty()) << Entries(dir_.path()).join(' ').toStdString();
    }
  }
}

// A program told to stop (SIGTERM, SIGINT, SIGHUP) in the middle of writing
// a file whole leaves no temporary file, and what was there as it was.
TEST_F(FileSaveTest, AFileWrittenWholeAndStoppedBySignalLeavesNothingBehind) {
  struct Case {
    int signal;
    bool existing;
  };
  const QString path = dir_.path() + "/out.png";
  for (const Case& c : {Case{SIGTERM, true}, Case{SIGINT, false}, Case{SIGHUP, true}}) {
    SCOPED_TRACE(strsignal(c.signal));
    QFile::remove(path);
    if (c.existing) Put("out.png", "old");
    // Tells the parent that half of the content is written, so the signal cannot arrive too early.
    int halfway[2];
    ASSERT_EQ(::pipe(halfway), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(halfway[0]);
      QString error;
      (void)WriteFileAtomically(
          path,
          [&](std::FILE* file, QString*) {
            std::fputs("half a picture", file);
            // Without the flush the text could still sit in the stream's buffer, and the temporary
            // file would be empty when the signal comes.
            std::fflush(file);
            (void)!::write(halfway[1], "h", 1);
            // The writer never returns, so the signal always arrives in the middle of the write.
            // The loop is needed because pause returns after a handled signal.
            for (;;) ::pause();
            return true;
          },
          &error);
      ::_exit(0);
    }
    ::close(halfway[1]);
    char mark;
    ASSERT_EQ(::read(halfway[0], &mark, 1), 1);
    ::close(halfway[0]);
    ::kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child must have died of the signal itself, so that whoever started it can tell; cleaning
    // up and then leaving with an exit code would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(Entries(dir_.path()).join(' ').toStdString(), c.existing ? "out.png" : "");
    if (c.existing) {
      EXPECT_EQ(ReadFile(path), QByteArray("old"));
    }
  }
}

TEST_F(FileSaveTest, AFileWrittenWholeIntoAMissingFolderSaysWhy) {
  const QString path = dir_.path() + "/missing/out.jpg";
  QString error;
  // The writer reports success, so the failure can only come from the missing folder.
  EXPECT_FALSE(WriteFileAtomically(
      path, [](std::FILE*, QString*) { return true; }, &error));
  EXPECT_EQ(error, path + ": " + QString::fromLocal8Bit(strerror(ENOENT)));
  EXPECT_TRUE(Entries(dir_.path()).isEmpty());
}
