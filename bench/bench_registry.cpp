// Cost of one settings call (open database, open key, one operation, close),
// against a bare SQLite open + one SELECT + close of the same file.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "settings/EasyReg.h"

namespace {

// Reads the timer without stopping it, so call it right after the loop being measured.
double PerCallMs(QElapsedTimer& timer, int calls) { return timer.nsecsElapsed() / 1e6 / calls; }

}  // namespace

int main() {
  QTemporaryDir dir;
  const QString db = dir.filePath("registry.db");
  // Points the settings at a temporary file, the same one the bare SQLite loop opens below.
  qputenv("LUMEDA_REGISTRY_DB", db.toUtf8());

  TEasyReg reg;
  reg.SetCompanyName("Lumeda");
  reg.SetProgramName("Lumeda Captura");
  reg.SetProgramVersion("1.3");
  reg.SetRegBaseKey(bkHKEY_CURRENT_USER);

  constexpr int kWrites = 40;
  QElapsedTimer timer;
  timer.start();
  // Each write replaces the data of the same value, so one row is left to read.
  for (int i = 0; i < kWrites; ++i) reg.WriteString("Pasta", QString("/home/ana/Imagens/%1/").arg(i));
  std::printf("WriteString:           %8.3f ms/call (%d calls)\n", PerCallMs(timer, kWrites), kWrites);

  constexpr int kReads = 2000;
  timer.restart();
  int found = 0;
  for (int i = 0; i < kReads; ++i)
    if (reg.ValueExists("Pasta") && !reg.ReadString("Pasta").isEmpty()) ++found;
  // found doubles as the pair count here, before the next loop adds to it.
  std::printf("ValueExists+ReadString: %8.3f ms/pair (%d pairs)\n", PerCallMs(timer, kReads), found);

  timer.restart();
  for (int i = 0; i < kReads; ++i) {
    sqlite3* handle = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error; it shows up as rows missing from
    // found.
    sqlite3_open_v2(db.toUtf8().constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(handle, "SELECT data FROM vals WHERE folded = 'pasta'", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) ++found;
    // The statement must go first, as sqlite3_close refuses a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(handle);
  }
  std::printf("bare open+select+close: %8.3f ms/call\n", PerCallMs(timer, kReads));
  // Both loops must succeed every time: 2000 pairs + 2000 rows = 4000.
  return found == 2 * kReads ? 0 : 1;
}
