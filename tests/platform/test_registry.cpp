/*
 * Exercises the registry emulation through its public class and, where the stored form matters,
 * through the SQLite file underneath. The current user's root lives in one database and the other
 * four roots share a machine database; the fixture supplies both paths, and environment variables
 * steer location and privilege. Most tests write through one access object and read through
 * another, so that results must come from storage. The later tests damage, lock or share the
 * database file and check that errors are reported as ERegistryException and that stored data
 * survives.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "platform/Registry.h"
#include "support/TempRegistry.h"

namespace {

// Only HKEY_CURRENT_USER is kept in the user database; the other four roots go to the machine
// database.
const std::vector<HKEY> kRoots = {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_USERS,
                                  HKEY_CURRENT_CONFIG};

}  // namespace

using Registry = TempRegistry;

TEST_F(Registry, EachRootKeepsItsOwnKeysAndValues) {
  for (HKEY root : kRoots) {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Same", true)) << RootKeyName(root).toStdString();
    reg.WriteString("Name", RootKeyName(root));
  }
  // Reading starts only after all five roots are written. If two roots shared a key, the later
  // write would have replaced the earlier name.
  for (HKEY root : kRoots) {
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Same", false));
    EXPECT_EQ(reg.ReadString("Name"), RootKeyName(root));
  }
  EXPECT_TRUE(QFileInfo::exists(userDb_));
  EXPECT_TRUE(QFileInfo::exists(machineDb_));
}

TEST_F(Registry, CurrentUserAloneLeavesTheMachineDatabaseAlone) {
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Only", true));
  reg.WriteInteger("n", 1);
  // The databases are created on demand: the write above made the user's file, and nothing has
  // needed the machine's yet.
  EXPECT_TRUE(QFileInfo::exists(userDb_));
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
  // Reading a missing key creates nothing either.
  TRegistry machine(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(machine.OpenKey("\\Software\\Only", false));
  EXPECT_FALSE(machine.KeyExists("\\Software"));
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
}

TEST_F(Registry, KeysExistOnTheirOwnWithTheirParents) {
  {
    // The inner scope destroys this object first, so the checks below depend on what was stored
    // and not on its open key.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C\\", true));
    // The path is reported without its leading and trailing separators.
    EXPECT_EQ(reg.CurrentPath(), "A\\B\\C");
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
  }
  TRegistry reg;
  // With no key open, a path without a leading backslash is also looked up from the root.
  for (const char* path : {"\\A", "\\A\\B", "\\A\\B\\C", "A\\B\\C"}) EXPECT_TRUE(reg.KeyExists(path)) << path;
  EXPECT_FALSE(reg.KeyExists("\\A\\C"));
  EXPECT_FALSE(reg.KeyExists("\\B"));
  ASSERT_TRUE(reg.OpenKey("\\A", false));
  // Only direct children are listed, so C, two levels down, doesn't appear.
  EXPECT_EQ(reg.GetKeyNames(), QStringList{"B"});
}

TEST_F(Registry, NamesMatchWithoutRegardToCaseAndKeepTheirSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Ação", true));
  reg.WriteString("Pasta", "x");
  reg.CloseKey();
  // Ç and Ã must fold too, which SQLite's built-in NOCASE collation doesn't do: it folds ASCII
  // letters only.
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\aÇÃo", false));
  // The path shows the spelling the key was created with, not the one used to open it.
  EXPECT_EQ(reg.CurrentPath(), "Software\\Ação");
  EXPECT_TRUE(reg.ValueExists("PASTA"));
  reg.WriteString("pasta", "y");
  // Writing through another spelling replaces the data but keeps the first name, and adds no
  // second value.
  EXPECT_EQ(reg.GetValueNames(), QStringList{"Pasta"});
  EXPECT_EQ(reg.ReadString("Pasta"), "y");
}

// A leading backslash makes a path absolute; without one it is resolved against the open key, or
// against the root when none is open.
TEST_F(Registry, RelativePathsStartAtTheOpenKey) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\A", true));
  ASSERT_TRUE(reg.OpenKey("B", true));
  EXPECT_EQ(reg.CurrentPath(), "A\\B");
  EXPECT_TRUE(reg.KeyExists("\\A\\B"));
  EXPECT_FALSE(reg.KeyExists("\\B"));
  // A failed open keeps the key that was open.
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "A\\B");
  ASSERT_TRUE(reg.OpenKey("\\C", true));
  EXPECT_EQ(reg.CurrentPath(), "C");
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("D", true));  // no key open: from the root
  EXPECT_EQ(reg.CurrentPath(), "D");
}

TEST_F(Registry, TypedValuesRoundTripWithTheirKinds) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Types", true));
  // Covers the empty string, a trailing separator, characters outside the 16-bit range, and an
  // embedded NUL. The last needs the explicit length 10, since otherwise the text would stop at
  // "nul".
  const std::vector<QString> strings = {"",
                                        "Pasta",
                                        "C:\\imagens\\",
                                        "ação € 日本 😀",
                                        QString::fromUtf8("nul\0inside", 10),
                                        QString(5000, u'x')};
  for (size_t i = 0; i < strings.size(); ++i) reg.WriteString(QString("s%1").arg(i), strings[i]);
  const std::vector<std::int32_t> ints = {0, 1, -1, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max()};
  for (size_t i = 0; i < ints.size(); ++i) reg.WriteInteger(QString("i%1").arg(i), ints[i]);
  reg.WriteBool("t", true);
  reg.WriteBool("f", false);
  // Scaled counts ten-thousandths, so the last entry is the largest amount a 64-bit integer can
  // hold.
  const std::vector<TCurrency> money = {TCurrency::FromDouble(1.2345), TCurrency::FromInt(-7),
                                        TCurrency::FromScaled(std::numeric_limits<std::int64_t>::max())};
  for (size_t i = 0; i < money.size(); ++i) reg.WriteCurrency(QString("c%1").arg(i), money[i]);
  // Values that a detour through decimal text could easily alter: a negative zero, the smallest
  // denormal and infinity.
  const std::vector<double> floats = {0.1, -0.0, 1e308, std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::infinity()};
  for (size_t i = 0; i < floats.size(); ++i) reg.WriteFloat(QString("d%1").arg(i), floats[i]);
  reg.CloseKey();

  TRegistry again;
  ASSERT_TRUE(again.OpenKey("\\Software\\Types", false));
  for (size_t i = 0; i < strings.size(); ++i) {
    const QString name = QString("s%1").arg(i);
    EXPECT_EQ(again.ReadString(name), strings[i]);
    EXPECT_EQ(again.GetValueKind(name), REG_SZ);
  }
  for (size_t i = 0; i < ints.size(); ++i) {
    EXPECT_EQ(again.ReadInteger(QString("i%1").arg(i)), ints[i]);
    EXPECT_EQ(again.GetValueKind(QString("i%1").arg(i)), REG_DWORD);
  }
  EXPECT_TRUE(again.ReadBool("t"));
  EXPECT_FALSE(again.ReadBool("f"));
  // A bool is stored as a DWORD of 0 or 1 and can therefore be read as an integer.
  EXPECT_EQ(again.ReadInteger("t"), 1);
  EXPECT_EQ(again.GetValueKind("f"), REG_DWORD);
  for (size_t i = 0; i < money.size(); ++i) {
    const QString name = QString("c%1").arg(i);
    EXPECT_EQ(again.ReadCurrency(name), money[i]);
    // Currency is stored as the 8 bytes of Scaled, lowest byte first, whatever the byte order of
    // the machine.
    const QByteArray raw = again.ReadBinaryData(name);
    ASSERT_EQ(raw.size(), 8);
    EXPECT_EQ(qFromLittleEndian<std::int64_t>(raw.constData()), money[i].Scaled);
  }
  EXPECT_EQ(money[0].Scaled, 12345);
  for (size_t i = 0; i < floats.size(); ++i) {
    const QString name = QString("d%1").arg(i);
    const double back = again.ReadFloat(name);
    // Compares the bits, because -0.0 == 0.0 would hide a lost sign.
    EXPECT_EQ(std::memcmp(&back, &floats[i], 8), 0) << name.toStdString();
    EXPECT_EQ(again.GetValueKind(name), REG_BINARY);
    EXPECT_EQ(again.ReadBinaryData(name).size(), 8);
  }
  EXPECT_EQ(again.GetValueKind("missing"), REG_NONE);
}

// Fixes the stored format by reading the table with plain SQLite calls, so a change of column,
// kind number or text encoding shows here even if TRegistry still reads back its own data.
TEST_F(Registry, StringsAreStoredAsUtf8TextThatOtherToolsCanRead) {
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Lumeda", true));
    reg.WriteString("Pasta", "/home/ana/Imagens de férias/");
    reg.WriteInteger("Número", -2);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(userDb_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  // typeof shows the storage class SQLite really used. Casting an integer to a blob goes through
  // its decimal text, so both rows can be compared as hex bytes.
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT name, kind, typeof(data), CAST(data AS BLOB) FROM vals ORDER BY folded",
                         -1, &stmt, nullptr),
      SQLITE_OK);
  QStringList rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const QByteArray data(static_cast<const char*>(sqlite3_column_blob(stmt, 3)),
                          sqlite3_column_bytes(stmt, 3));
    rows << QString("%1|%2|%3|%4")
                .arg(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))))
                .arg(sqlite3_column_int(stmt, 1))
                .arg(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)))
                .arg(QString::fromLatin1(data.toHex()));
  }
  // The statement must be finalized first; sqlite3_close refuses a connection that still has one.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // The hex digits of the first row spell 4294967294, which is 2^32 - 2: a DWORD is stored
  // unsigned, so -2 wraps. Número comes first because the rows are ordered by folded name.
  EXPECT_EQ(rows, (QStringList{"Número|4|integer|34323934393637323934",
                               "Pasta|1|text|" +
                                   QString::fromLatin1(QByteArray("/home/ana/Imagens de férias/").toHex())}));
}

TEST_F(Registry, CurrencyRoundsToFourDecimalsAndRefusesWhatDoesNotFit) {
  // 0.00005 is half of the smallest unit, and halves round away from zero, giving 1 here and -1
  // below.
  EXPECT_EQ(TCurrency::FromDouble(0.00005).Scaled, 1);
  EXPECT_EQ(TCurrency::FromDouble(-0.00005).Scaled, -1);
  EXPECT_EQ(TCurrency::FromDouble(2.5).Scaled, 25000);
  // 1e300 is beyond 64 bits and NaN has no integer value, so both are refused instead of being
  // converted to an arbitrary amount.
  EXPECT_THROW(TCurrency::FromDouble(1e300), ERegistryException);
  EXPECT_THROW(TCurrency::FromDouble(std::nan("")), ERegistryException);
}

// Tries each typed read on each kind of value. The kind must match, and binary data must also have
// the right size: 4 bytes are accepted neither as an integer nor as a float. Currency and float
// are both 8 bytes of binary, so nothing stored tells them apart and either read accepts "dbl".
// Text is not parsed: "12" is no integer.
TEST_F(Registry, TypedReadsOfMissingOrOtherKindsFail) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Kinds", true));
  reg.WriteString("str", "12");
  reg.WriteInteger("int", 12);
  reg.WriteBinaryData("bin4", QByteArray(4, '\1'));
  reg.WriteFloat("dbl", 1.5);
  struct Read {
    const char* what;
    std::function<void(const QString&)> read;
  };
  const std::vector<Read> reads = {
      {"ReadInteger", [&](const QString& n) { reg.ReadInteger(n); }},
      {"ReadBool", [&](const QString& n) { reg.ReadBool(n); }},
      {"ReadCurrency", [&](const QString& n) { reg.ReadCurrency(n); }},
      {"ReadFloat", [&](const QString& n) { reg.ReadFloat(n); }},
      {"ReadString", [&](const QString& n) { reg.ReadString(n); }},
  };
  // name -> the reads that may succeed on it
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"str", {"ReadString"}},
      {"int", {"ReadInteger", "ReadBool"}},
      {"bin4", {}},
      {"dbl", {"ReadCurrency", "ReadFloat"}},
      {"missing", {"ReadString"}},
  };
  for (const auto& [name, allowed] : cases) {
    for (const Read& read : reads) {
      // ErrorOf gives "<sem erro>" when nothing was thrown, so successes and failures are compared
      // in the same way.
      const QString error = ErrorOf<ERegistryException>([&] { read.read(name); });
      if (allowed.contains(read.what))
        EXPECT_EQ(error, "<sem erro>") << read.what << " " << name.toStdString();
      else
        EXPECT_EQ(error, QString("Tipo de dados inválido para '%1'").arg(name))
            << read.what << " " << name.toStdString();
    }
  }
  EXPECT_EQ(reg.ReadString("missing"), "");
}

// Without an open key, reads act as if the value were missing: a string is empty and an integer
// throws. A write throws its own message, while a delete just returns false.
TEST_F(Registry, WithoutAnOpenKeyThereAreNoValues) {
  TRegistry reg;
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_FALSE(reg.ValueExists("x"));
  EXPECT_EQ(reg.ReadString("x"), "");
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { reg.ReadInteger("x"); }), "Tipo de dados inválido para 'x'");
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { reg.WriteString("x", "v"); }),
            "Falha ao gravar dados para 'x'");
  EXPECT_FALSE(reg.DeleteValue("x"));
}

TEST_F(Registry, DeleteKeyRemovesTheWholeSubtreeAndNothingElse) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Root\\A\\B\\C", true));
  reg.WriteString("deep", "1");
  ASSERT_TRUE(reg.OpenKey("\\Root\\A", true));
  reg.WriteString("top", "1");
  // AB begins with the same letter as A. Deleting by a bare prefix of the path, without the
  // separator, would take it along.
  ASSERT_TRUE(reg.OpenKey("\\Root\\AB", true));
  reg.WriteString("sibling", "kept");
  ASSERT_TRUE(reg.OpenKey("\\Root", false));

  // An empty path and a lone backslash are refused, so a slip in building a name can't wipe the
  // open key or the whole root.
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_FALSE(reg.DeleteKey("\\"));
  EXPECT_FALSE(reg.DeleteKey("Nothing"));
  EXPECT_TRUE(reg.DeleteKey("a"));  // case-insensitive, relative to Root
  EXPECT_FALSE(reg.DeleteKey("A"));
  for (const char* gone : {"\\Root\\A", "\\Root\\A\\B", "\\Root\\A\\B\\C"})
    EXPECT_FALSE(reg.KeyExists(gone)) << gone;
  ASSERT_TRUE(reg.OpenKey("\\Root\\AB", false));
  EXPECT_EQ(reg.ReadString("sibling"), "kept");
  // Recreated, the key starts empty.
  ASSERT_TRUE(reg.OpenKey("\\Root\\A\\B\\C", true));
  // The value "deep" was stored here before the deletion; finding it again would mean that values
  // outlive their key.
  EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST_F(Registry, DeleteValueTellsWhetherThereWasOne) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\K", true));
  reg.WriteInteger("v", 3);
  EXPECT_TRUE(reg.DeleteValue("V"));
  EXPECT_FALSE(reg.ValueExists("v"));
  EXPECT_FALSE(reg.DeleteValue("v"));
}

TEST_F(Registry, WritesIntoADeletedKeyFailClearly) {
  TRegistry holder;
  ASSERT_TRUE(holder.OpenKey("\\Gone", true));
  TRegistry other;
  ASSERT_TRUE(other.DeleteKey("\\Gone"));
  // The holder still has the key open, but the key no longer exists. The write must fail and, as
  // checked below, must not bring the key back.
  const QString error = ErrorOf<ERegistryException>([&] { holder.WriteString("v", "x"); });
  EXPECT_TRUE(error.startsWith("A chave foi apagada")) << error.toStdString();
  EXPECT_FALSE(other.KeyExists("\\Gone"));
}

TEST_F(Registry, HostileNamesAreStoredAsGiven) {
  // Quotes and SQL fragments would break statements built from text. % and _ are LIKE wildcards:
  // as a pattern, a_b also matches aXb, so the two must stay distinct. The empty name is a valid
  // value name, and the last entry passes its length to keep the NUL.
  const QStringList names = {"",
                             "a'b",
                             "x\"; DROP TABLE vals; --",
                             "'); DELETE FROM keys; --",
                             "%",
                             "_",
                             "a_b",
                             "aXb",
                             "100%",
                             "back\\slash",
                             "tab\tand\nnewline",
                             " spaces ",
                             "ünïcødé",
                             "日本語",
                             "😀",
                             QString::fromUtf8("nul\0name", 8)};
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Hostile", true));
  for (int i = 0; i < names.size(); ++i) reg.WriteInteger(names[i], i);
  // Two names treated as one would make this count smaller, and the later index would replace the
  // earlier one in the loop below.
  EXPECT_EQ(reg.GetValueNames().size(), names.size());
  for (int i = 0; i < names.size(); ++i) EXPECT_EQ(reg.ReadInteger(names[i]), i) << i;

  // The same names, bar the separator, as key names.
  for (const QString& name : names) {
    // An empty name adds no level to the path and a backslash would create two, so neither can be
    // a single key name.
    if (name.isEmpty() || name.contains(u'\\')) continue;
    ASSERT_TRUE(reg.OpenKey("\\Hostile\\" + name, true)) << name.toStdString();
    reg.WriteString("name", name);
  }
  for (const QString& name : names) {
    if (name.isEmpty() || name.contains(u'\\')) continue;
    ASSERT_TRUE(reg.OpenKey("\\Hostile\\" + name, false)) << name.toStdString();
    EXPECT_EQ(reg.ReadString("name"), name);
  }
  ASSERT_TRUE(reg.OpenKey("\\Hostile", false));
  // Two fewer than the values, for the empty name and the one with a backslash. The "name" values
  // went into the subkeys, so this key's own count is unchanged.
  EXPECT_EQ(reg.GetKeyNames().size(), names.size() - 2);
  EXPECT_EQ(reg.GetValueNames().size(), names.size());
}

TEST_F(Registry, PrivilegeFollowsTheEnvironmentElseTheEffectiveUser) {
  // With the variable gone the effective user decides, so the expected answer depends on who runs
  // the test.
  qunsetenv("LUMEDA_REGISTRY_UNPRIVILEGED");
  EXPECT_EQ(RegistryLocation::Privileged(), geteuid() == 0);
  SetPrivileged(false);
  EXPECT_FALSE(RegistryLocation::Privileged());
  SetPrivileged(true);
  EXPECT_TRUE(RegistryLocation::Privileged());
}

TEST_F(Registry, MachineRootsAreReadOnlyForUnprivilegedProcesses) {
  // The keys have to be prepared with privilege, since the second half may not create them.
  SetPrivileged(true);
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor\\Sub", true));
    reg.WriteInteger("X", 1);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", false));
    reg.WriteInteger("Y", 2);
  }
  const QByteArray before = FileBytes(machineDb_);
  SetPrivileged(false);
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS, HKEY_CURRENT_CONFIG}) {
    TRegistry reg(root);
    // Creating a key without privilege returns false, whereas changing values or deleting keys
    // below throws.
    EXPECT_FALSE(reg.OpenKey("\\Software\\New", true)) << RootKeyName(root).toStdString();
    EXPECT_FALSE(reg.KeyExists("\\Software\\New"));
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Vendor", true));  // exists: opens for reading
  EXPECT_EQ(reg.ReadInteger("Y"), 2);
  // Each change targets something it could really alter. Deleting an absent name would return
  // false without reaching the refusal.
  const std::vector<std::function<void()>> changes = {
      [&] { reg.WriteInteger("Y", 3); },
      [&] { reg.WriteString("Z", "z"); },
      [&] { reg.DeleteValue("Y"); },
      [&] { reg.DeleteKey("Sub"); },
  };
  for (const auto& change : changes) {
    const QString error = ErrorOf<ERegistryException>(change);
    EXPECT_TRUE(error.startsWith("Acesso negado")) << error.toStdString();
  }
  // Nothing to delete is no change at all.
  EXPECT_FALSE(reg.DeleteValue("NoSuchValue"));
  EXPECT_FALSE(reg.DeleteKey("NoSuchKey"));
  EXPECT_EQ(reg.ReadInteger("Y"), 2);
  // Comparing whole files also catches writes that leave the values alone, such as an updated
  // header.
  EXPECT_EQ(FileBytes(machineDb_), before);

  // The user's own root stays writable.
  TRegistry user(HKEY_CURRENT_USER);
  ASSERT_TRUE(user.OpenKey("\\Software\\Vendor", true));
  user.WriteInteger("Y", 3);
  EXPECT_EQ(user.ReadInteger("Y"), 3);
}

TEST_F(Registry, AMissingMachineDatabaseIsNotCreatedByUnprivilegedProcesses) {
  SetPrivileged(false);
  TRegistry reg(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("\\Software\\Vendor", true));
  EXPECT_FALSE(reg.KeyExists("\\Software"));
  ASSERT_TRUE(reg.OpenKey("\\", false));  // the root itself always opens
  EXPECT_FALSE(reg.ValueExists("x"));
  EXPECT_TRUE(ErrorOf<ERegistryException>([&] { reg.WriteString("x", "1"); }).startsWith("Acesso negado"));
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
  // Not even the parent folder may appear.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(machineDb_).absolutePath()));
}

TEST_F(Registry, UserDatabaseFollowsXdgConfigHomeAndIsCreatedWithItsFolder) {
  const QString config = dir_.filePath("config-home");
  // This variable names the file directly and takes precedence over XDG_CONFIG_HOME, so it must be
  // unset for the folder rules to show.
  qunsetenv("LUMEDA_REGISTRY_DB");
  // The environment belongs to the whole process, so the old value is kept and put back below.
  const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", config.toUtf8());
  EXPECT_EQ(RegistryLocation::UserDatabase(), config + "/lumeda/registry.db");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\X", true));
    reg.WriteString("v", "1");
  }
  EXPECT_TRUE(QFileInfo(config + "/lumeda/registry.db").isFile());
  // A relative path counts as unset, and the default under the home folder is used.
  qputenv("XDG_CONFIG_HOME", "relative/ignored");
  EXPECT_EQ(RegistryLocation::UserDatabase(), QDir::homePath() + "/.config/lumeda/registry.db");
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RegistryLocation::UserDatabase(), QDir::homePath() + "/.config/lumeda/registry.db");
  qputenv("XDG_CONFIG_HOME", oldXdg);
  qputenv("LUMEDA_REGISTRY_DB", "/some/where.db");
  EXPECT_EQ(RegistryLocation::UserDatabase(), "/some/where.db");
  qunsetenv("LUMEDA_MACHINE_REGISTRY_DB");
  EXPECT_EQ(RegistryLocation::MachineDatabase(), "/var/lib/lumeda/registry.db");
}

TEST_F(Registry, AFolderThatCannotBeCreatedMeansNoKeyCanBeCreated) {
  // A regular file in the middle of the path makes creating the folder fail for root as well,
  // which removing permissions would not.
  const QString blocker = dir_.filePath("a-file");
  WriteFile(blocker, "not a folder");
  qputenv("LUMEDA_REGISTRY_DB", (blocker + "/sub/registry.db").toUtf8());
  TRegistry reg;
  EXPECT_FALSE(reg.OpenKey("\\Software\\X", true));
  EXPECT_FALSE(reg.KeyExists("\\Software\\X"));
  ASSERT_TRUE(reg.OpenKey("\\", false));
  // The root opens even without a database, so the failure surfaces only at the write, with the
  // same message as a lack of privilege.
  EXPECT_TRUE(ErrorOf<ERegistryException>([&] { reg.WriteString("v", "1"); }).startsWith("Acesso negado"));
  EXPECT_EQ(FileBytes(blocker), "not a folder");
}

namespace {

// A sound database of several pages.
void FillRegistry(int values) {
  // The object is destroyed on return, so callers can damage the file without it still being in
  // use. The function returns void because ASSERT_TRUE needs that, and a failed assertion leaves
  // only this function, not the calling test.
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Fill", true));
  for (int i = 0; i < values; ++i)
    reg.WriteString(QString("v%1").arg(i), QString(2000, QChar(u'a' + i % 26)));
}

}  // namespace

TEST_F(Registry, DamagedDatabasesGiveAClearErrorAndAreLeftAsTheyAre) {
  struct Damage {
    const char* what;
    std::function<void(const QString& path)> make;
    // The default for damage of any sort; only the foreign database, which is sound but not a
    // registry, replaces it.
    const char* message = "A base de dados do registo está danificada: ";
  };
  const std::vector<Damage> damages = {
      {"garbage",
       [](const QString& path) {
         QByteArray bytes;
         // A fixed formula gives the same bytes on each run, so a failure can be repeated.
         for (int i = 0; i < 8192; ++i) bytes.append(static_cast<char>((i * 7919) % 251));
         WriteFile(path, bytes);
       }},
      {"garbage with a database header",
       [](const QString& path) {
         // The explicit length 16 keeps the NUL that ends SQLite's file signature. With 4080 bytes
         // of filler the file is 4096 bytes long, so only the signature is right.
         WriteFile(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xee'));
       }},
      {"truncated to half",
       [](const QString& path) {
         FillRegistry(30);
         QFile file(path);
         ASSERT_TRUE(file.resize(file.size() / 2));
       }},
      {"truncated inside the header",
       [](const QString& path) {
         FillRegistry(3);
         QFile file(path);
         // SQLite's header takes 100 bytes, so 50 cut it in the middle. The signature survives,
         // but the fields after it are incomplete.
         ASSERT_TRUE(file.resize(50));
       }},
      {"another program's database",
       [](const QString& path) {
         FillRegistry(1);
         QByteArray bytes = FileBytes(path);
         // Four bytes replace four, so the file keeps its length and stays a valid SQLite
         // database.
         bytes.replace(68, 4, QByteArray("\0\0\0\1", 4));  // another application id
         WriteFile(path, bytes);
       },
       "O ficheiro não é uma base de dados do registo: "},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Each kind of damage starts without a file, or FillRegistry would run into the previous one's
    // remains.
    QFile::remove(userDb_);
    QDir().mkpath(QFileInfo(userDb_).absolutePath());
    damage.make(userDb_);
    const QByteArray before = FileBytes(userDb_);
    ASSERT_FALSE(before.isEmpty());
    // Covers creating, opening, looking up and writing. The last one opens the root first and may
    // fail at either step; the message must be the same.
    const std::vector<std::function<void()>> uses = {
        [] { TRegistry().OpenKey("\\Software\\Fill", true); },
        [] { TRegistry().OpenKey("\\Software\\Fill", false); },
        [] { TRegistry().KeyExists("\\Software"); },
        [] {
          TRegistry reg;
          reg.OpenKey("\\", false);
          reg.WriteString("v", "x");
        },
    };
    for (const auto& use : uses) {
      const QString error = ErrorOf<ERegistryException>(use);
      EXPECT_TRUE(error.startsWith(damage.message + userDb_)) << error.toStdString();
    }
    // A damaged file must be neither repaired nor replaced, so whatever can still be rescued from
    // it remains.
    EXPECT_EQ(FileBytes(userDb_), before);
  }
}

TEST_F(Registry, AFolderInPlaceOfTheDatabaseIsAnError) {
  ASSERT_TRUE(QDir().mkpath(userDb_));
  const QString error = ErrorOf<ERegistryException>([] { TRegistry().OpenKey("\\Software", true); });
  EXPECT_EQ(error, "A base de dados do registo não é um ficheiro: " + userDb_);
  // A lookup must report the folder as well, not answer that the key doesn't exist.
  EXPECT_EQ(ErrorOf<ERegistryException>([] { TRegistry().KeyExists("\\Software"); }), error);
  EXPECT_TRUE(QFileInfo(userDb_).isDir());
}

TEST_F(Registry, AnEmptyFileIsANewDatabase) {
  QDir().mkpath(QFileInfo(userDb_).absolutePath());
  // Zero bytes count as a database not yet set up, unlike the 50-byte remains of one, which are
  // reported as damaged.
  WriteFile(userDb_, QByteArray());
  TRegistry reg;
  EXPECT_FALSE(reg.KeyExists("\\Software"));
  ASSERT_TRUE(reg.OpenKey("\\Software", true));
  reg.WriteInteger("v", 7);
  EXPECT_EQ(TRegistry().KeyExists("\\Software"), true);
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kValues = 60;
  // The pipe is the starting gate: each child blocks in read until the parent has forked them all
  // and writes one byte per child.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // A child that kept its own write end would never see the end of the pipe if the parent
      // stopped early, and would wait forever.
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 1) _exit(3);
      // Exit codes tell the parent what went wrong: 2 an exception, 3 no start signal, 4 or 5 a
      // key that would not open, 6 a value read back wrong.
      int status = 0;
      try {
        for (int i = 0; i < kValues; ++i) {
          // A fresh access object per value, as the settings component does.
          TRegistry reg;
          if (!reg.OpenKey("\\Software\\Shared", true)) _exit(4);
          reg.WriteInteger(QString("w%1_%2").arg(writer).arg(i), i);
          // The path is relative to Shared. i % 10 spreads the 60 rounds over ten keys, so each
          // key's "last" is overwritten six times.
          if (!reg.OpenKey(QString("Own%1\\%2").arg(writer).arg(i % 10), true)) _exit(5);
          reg.WriteString("last", QString::number(i));
          if (reg.ReadString("last") != QString::number(i)) status = 6;
        }
      } catch (const ERegistryException& error) {
        fprintf(stderr, "writer %d: %s\n", writer, error.what());
        _exit(2);
      }
      // _exit ends the child without running destructors or exit handlers inherited from the
      // parent, so it can't clean up the fixture or carry on with gtest.
      _exit(status);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  // Both start together, racing even for the creation of the database.
  ASSERT_EQ(write(gate[1], "gg", kWriters), kWriters);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", false));
  // 2 x 60 = 120. The Own keys are subkeys and don't count as values.
  EXPECT_EQ(reg.GetValueNames().size(), kWriters * kValues);
  for (int writer = 0; writer < kWriters; ++writer)
    for (int i = 0; i < kValues; ++i) EXPECT_EQ(reg.ReadInteger(QString("w%1_%2").arg(writer).arg(i)), i);
  for (int writer = 0; writer < kWriters; ++writer) {
    // Key 9 receives i = 9, 19 and so on up to 59, so its final text is kValues - 1.
    ASSERT_TRUE(reg.OpenKey(QString("\\Software\\Shared\\Own%1\\9").arg(writer), false));
    EXPECT_EQ(reg.ReadString("last"), QString::number(kValues - 1));
  }
}

TEST_F(Registry, ADatabaseLockedByAnotherWriterGivesTheBusyMessageAndLosesNothing) {
  {
    // The scope ends this object before the lock is taken, so that it can't stand in the way of
    // the other connection.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Lock", true));
    reg.WriteString("Kept", "before");
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(userDb_.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Holds the write lock until the COMMIT below, as another program in the middle of a transaction
  // would.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  QString message;
  // The busy error may come from opening or from writing; either is accepted. If OpenKey merely
  // returned false, message would stay empty and the check below would fail.
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (reg.OpenKey("\\Software\\Lock", true)) reg.WriteString("Kept", "during");
  } catch (const ERegistryException& e) {
    message = e.Message();
  }
  EXPECT_TRUE(message.contains("ocupado")) << message.toStdString();
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  TRegistry reg(HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Lock", false));
  // With the lock released, the old text must still be there: the refused write left nothing
  // behind.
  EXPECT_EQ(reg.ReadString("Kept"), "before");
}
