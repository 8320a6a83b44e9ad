/*
 * Drives TEasyReg through its public operations and checks what they leave behind, mostly with a
 * separate TRegistry on the same root, so that the kind of a value and its place are seen and not
 * just a matching read. The component joins the three names into a key path and works there under
 * its base root; the deletions take the path an earlier operation built. Rules shared by the
 * operations are run over one table, with a new component for each entry. The fixture supplies the
 * database paths and the switch between privileged and unprivileged access.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <functional>
#include <type_traits>
#include <vector>

#include "settings/EasyReg.h"
#include "support/TempRegistry.h"

namespace {

// The leading backslash makes the path start at the root whatever key a TRegistry has open;
// without one it is relative to the open key.
const QString kProgramKey = "\\Software\\Lumeda\\Lumeda Captura\\1.3";

// Reg1 as the main window configures it.
void ConfigureLikeTheMainWindow(TEasyReg& reg) {
  // A test that wants another root has to set it after this call, which ends by choosing
  // HKEY_CURRENT_USER.
  reg.SetCompanyName("Lumeda");
  reg.SetProgramName("Lumeda Captura");
  reg.SetProgramVersion("1.3");
  reg.SetRegBaseKey(bkHKEY_CURRENT_USER);
}

// One public operation of the component, called on a value name; its result
// as text so that a table can hold them all.
struct Operation {
  // Only used to tell in a failure message which entry of the table went wrong.
  const char* name;
  std::function<QString(TEasyReg&, const QString&)> call;
  // What it gives when the program key cannot be opened: a result, or the
  // message of the TEasyRegException it raises.
  QString unopenedResult;
  // Empty for an operation that raises nothing; only then is unopenedResult compared.
  QString unopenedError;
  // Set for the operations that neither check the names nor build the path, so the tests on names
  // pass over them and others prepare a path first.
  bool deletion = false;
};

QString Text(bool value) { return value ? "true" : "false"; }

// Built once and shared. The writers have no result of their own, so their entries return an empty
// string to fit the common signature.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"WriteString",
       [](TEasyReg& r, const QString& n) {
         r.WriteString(n, "texto");
         return QString();
       },
       "", "Erro: Valor não criado"},
      {"ReadString", [](TEasyReg& r, const QString& n) { return r.ReadString(n); }, "", ""},
      {"WriteEncryptedString",
       [](TEasyReg& r, const QString& n) {
         // The code 77 must be the one the reading entry uses, or the two would not undo each
         // other.
         r.WriteEncryptedString(n, "segredo", 77);
         return QString();
       },
       "", "Erro: Valor não criado"},
      {"ReadEncryptedString", [](TEasyReg& r, const QString& n) { return r.ReadEncryptedString(n, 77); }, "",
       ""},
      {"WriteInteger",
       [](TEasyReg& r, const QString& n) {
         // The message for integers has an extra "foi", so it cannot share the text of the other
         // writers.
         r.WriteInteger(n, 42);
         return QString();
       },
       "", "Erro: Valor não foi criado"},
      {"ReadInteger", [](TEasyReg& r, const QString& n) { return QString::number(r.ReadInteger(n)); }, "-1",
       ""},
      {"WriteBoolean",
       [](TEasyReg& r, const QString& n) {
         r.WriteBoolean(n, true);
         return QString();
       },
       "", "Erro: Valor não criado"},
      {"ReadBoolean", [](TEasyReg& r, const QString& n) { return Text(r.ReadBoolean(n)); }, "false", ""},
      {"WriteCurrency",
       [](TEasyReg& r, const QString& n) {
         r.WriteCurrency(n, TCurrency::FromDouble(9.99));
         return QString();
       },
       "", "Erro: Valor não criado"},
      {"ReadCurrency",
       [](TEasyReg& r, const QString& n) { return QString::number(r.ReadCurrency(n).ToDouble()); }, "-1", ""},
      {"WriteFloat",
       [](TEasyReg& r, const QString& n) {
         r.WriteFloat(n, 2.5);
         return QString();
       },
       "", "Erro: Valor não criado"},
      {"ReadFloat", [](TEasyReg& r, const QString& n) { return QString::number(r.ReadFloat(n)); }, "-1", ""},
      {"KeyExists", [](TEasyReg& r, const QString& n) { return Text(r.KeyExists(n)); }, "false", ""},
      {"ValueExists", [](TEasyReg& r, const QString& n) { return Text(r.ValueExists(n)); }, "false", ""},
      {"DeleteKey", [](TEasyReg& r, const QString& n) { return Text(r.DeleteKey(n)); }, "false", "", true},
      {"DeleteValue", [](TEasyReg& r, const QString& n) { return Text(r.DeleteValue(n)); }, "false", "",
       true},
  };
  return operations;
}

}  // namespace

using EasyReg = TempRegistry;

TEST_F(EasyReg, StartsZeroed) {
  // One byte leaves room for values up to 255, which the base key tests cast to this type.
  static_assert(sizeof(TRootKey) == 1);
  // The numbers are fixed here because other tests turn plain integers into root keys; 2, for
  // example, has to mean the current user.
  EXPECT_EQ(int(bkHKEY_LOCAL_MACHINE), 0);
  EXPECT_EQ(int(bkHKEY_CLASSES_ROOT), 1);
  EXPECT_EQ(int(bkHKEY_CURRENT_USER), 2);
  EXPECT_EQ(int(bkHKEY_USERS), 3);
  EXPECT_EQ(int(bkHKEY_CURRENT_CONFIG), 4);
  QObject owner;
  // Allocated with new because the parent deletes it when owner goes out of scope.
  auto* reg = new TEasyReg(&owner);
  EXPECT_EQ(reg->parent(), &owner);
  EXPECT_EQ(reg->RegBaseKey(), bkHKEY_LOCAL_MACHINE);
  EXPECT_TRUE(reg->CompanyName().isEmpty());
  EXPECT_TRUE(reg->ProgramName().isEmpty());
  EXPECT_TRUE(reg->ProgramVersion().isEmpty());
  EXPECT_TRUE(reg->RegString().isEmpty());
  EXPECT_FALSE(reg->OnCreate());
  EXPECT_FALSE(reg->OnActivate());
  EXPECT_FALSE(reg->OnDestroy());
  // A handler for ERegistryException therefore also catches TEasyRegException, so a test that must
  // tell them apart has to name the derived type first.
  static_assert(std::is_base_of_v<ERegistryException, TEasyRegException>);
  static_assert(std::is_base_of_v<std::runtime_error, ERegistryException>);
}

TEST_F(EasyReg, FirstRunCreatesTheEmptyProgramKeyAndPastaIsAString) {
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  // Even a question about a value opens the program key with creation, which is why the key is
  // there, still empty, in the check below.
  EXPECT_FALSE(reg.ValueExists("Pasta"));
  // Unlike kProgramKey, the component's path has no leading backslash and ends with one.
  EXPECT_EQ(reg.RegString(), "Software\\Lumeda\\Lumeda Captura\\1.3\\");
  {
    TRegistry check(HKEY_CURRENT_USER);
    ASSERT_TRUE(check.OpenKey(kProgramKey, false));
    EXPECT_TRUE(check.GetValueNames().isEmpty());
    EXPECT_TRUE(check.GetKeyNames().isEmpty());
  }
  reg.WriteString("Pasta", "/home/ana/Imagens/");
  EXPECT_TRUE(reg.ValueExists("Pasta"));
  EXPECT_EQ(reg.ReadString("Pasta"), "/home/ana/Imagens/");
  TRegistry check(HKEY_CURRENT_USER);
  ASSERT_TRUE(check.OpenKey(kProgramKey, false));
  EXPECT_EQ(check.GetValueKind("Pasta"), REG_SZ);
  EXPECT_EQ(check.ReadString("Pasta"), "/home/ana/Imagens/");
  // Work under the current user must not bring the machine database into being.
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
  // The empty folder is stored as an empty string.
  reg.WriteString("Pasta", "");
  EXPECT_TRUE(reg.ValueExists("Pasta"));
  EXPECT_EQ(reg.ReadString("Pasta"), "");
}

TEST_F(EasyReg, EveryOperationWorksInTheProgramKey) {
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  reg.WriteString("s", "texto");
  reg.WriteInteger("i", -123456);
  reg.WriteBoolean("b", true);
  reg.WriteBoolean("nb", false);
  // Currency keeps four decimals as a whole number: -12.3456 times 10000 is -123456, the scaled
  // value expected when it is read back.
  reg.WriteCurrency("c", TCurrency::FromDouble(-12.3456));
  reg.WriteFloat("f", 3.25);
  EXPECT_EQ(reg.ReadString("s"), "texto");
  EXPECT_EQ(reg.ReadString("missing"), "");
  EXPECT_EQ(reg.ReadInteger("i"), -123456);
  EXPECT_TRUE(reg.ReadBoolean("b"));
  EXPECT_FALSE(reg.ReadBoolean("nb"));
  EXPECT_EQ(reg.ReadCurrency("c"), TCurrency::FromScaled(-123456));
  EXPECT_EQ(reg.ReadFloat("f"), 3.25);
  for (const char* name : {"s", "i", "b", "nb", "c", "f"}) EXPECT_TRUE(reg.ValueExists(name)) << name;
  EXPECT_FALSE(reg.ValueExists(""));
  EXPECT_FALSE(reg.ValueExists("missing"));

  TRegistry check(HKEY_CURRENT_USER);
  ASSERT_TRUE(check.OpenKey(kProgramKey, false));
  EXPECT_EQ(check.GetValueKind("i"), REG_DWORD);
  EXPECT_EQ(check.GetValueKind("b"), REG_DWORD);
  EXPECT_EQ(check.ReadInteger("b"), 1);
  EXPECT_EQ(check.ReadInteger("nb"), 0);
  EXPECT_EQ(check.GetValueKind("c"), REG_BINARY);
  EXPECT_EQ(check.GetValueKind("f"), REG_BINARY);
  check.WriteInteger("five", 5);
  EXPECT_TRUE(reg.ReadBoolean("five"));  // any non-zero number is true
  // Relative to the program key opened above, so this makes Sub with Deeper inside it; from here
  // on check stands in Deeper.
  ASSERT_TRUE(check.OpenKey("Sub\\Deeper", true));
  check.WriteInteger("x", 1);

  EXPECT_TRUE(reg.KeyExists("Sub"));
  // Key names are matched without regard to case, and a path of several levels is accepted.
  EXPECT_TRUE(reg.KeyExists("sub\\deeper"));
  EXPECT_FALSE(reg.KeyExists("Other"));
  EXPECT_TRUE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.DeleteValue("s"));
  EXPECT_FALSE(reg.ValueExists("s"));
  // Sub still holds Deeper, which has a value of its own: the deletion takes the whole branch.
  EXPECT_TRUE(reg.DeleteKey("Sub"));
  EXPECT_FALSE(reg.DeleteKey("Sub"));
  EXPECT_FALSE(reg.KeyExists("Sub"));
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(kProgramKey + "\\Sub\\Deeper"));
}

TEST_F(EasyReg, BlankNamesAreRefusedInOrderBeforeAnythingIsTouched) {
  struct Names {
    QString company, program, version, message;
  };
  // Blank is wider than spaces: tab, line ends, the control characters 0x01 and 0x7F and the
  // no-break space count too.
  const QString blank = QString(" \t\r\n\x01\x7f") + QChar(0x00a0);
  // Company, program and version are checked in that order and the first blank one gives the
  // message, so three blank names still report only the company's.
  const std::vector<Names> cases = {
      {"", "", "", "Lumeda"},
      {blank, "Lumeda Captura", "1.3", "Lumeda"},
      {blank, blank, blank, "Lumeda"},
      {"Lumeda", blank, "1.3", "Lumeda X"},
      {"Lumeda", "", "", "Lumeda X"},
      {"Lumeda", "Lumeda Captura", blank, "Versão 0"},
      {"Lumeda", "Lumeda Captura", "", "Versão 0"},
  };
  for (const Names& names : cases) {
    for (const Operation& op : Operations()) {
      if (op.deletion) continue;
      TEasyReg reg;
      reg.SetRegBaseKey(bkHKEY_CURRENT_USER);
      reg.SetCompanyName(names.company);
      reg.SetProgramName(names.program);
      reg.SetProgramVersion(names.version);
      EXPECT_EQ(ErrorOf<TEasyRegException>([&] { op.call(reg, "v"); }), names.message)
          << op.name << " " << names.message.toStdString();
    }
  }
  // The names are refused before the registry is opened, so not even a database file appears.
  EXPECT_FALSE(QFileInfo::exists(userDb_));
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
}

TEST_F(EasyReg, DeletionsOnANewComponentHaveNoKeyPath) {
  for (const Operation& op : Operations()) {
    if (!op.deletion) continue;
    TEasyReg reg;
    // Valid names are not enough: a deletion does not build the path from them, and on a new
    // component the path is still empty.
    ConfigureLikeTheMainWindow(reg);
    EXPECT_EQ(ErrorOf<TEasyRegException>([&] { op.call(reg, "v"); }), "Erro: Nenhum registo indicado")
        << op.name;
  }
  EXPECT_FALSE(QFileInfo::exists(userDb_));
}

TEST_F(EasyReg, DeletionsUseTheKeyOfTheLatestBuiltPath) {
  {
    TRegistry setup(HKEY_CURRENT_USER);
    ASSERT_TRUE(setup.OpenKey(kProgramKey + "\\Sub", true));
    // Back from Sub to the program key, so that "v" is written beside Sub and not inside it.
    ASSERT_TRUE(setup.OpenKey(kProgramKey, false));
    setup.WriteString("v", "1");
  }
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  // Builds the path for version 1.3. The change to 2.0 below does not rebuild it, so DeleteKey
  // still finds Sub under 1.3.
  EXPECT_TRUE(reg.KeyExists("Sub"));
  reg.SetProgramVersion("2.0");
  EXPECT_TRUE(reg.DeleteKey("Sub"));
  reg.SetProgramVersion("   ");  // not even checked by the deletions
  reg.SetCompanyName("");
  EXPECT_TRUE(reg.DeleteValue("v"));
  TRegistry check(HKEY_CURRENT_USER);
  EXPECT_TRUE(check.KeyExists(kProgramKey));
  EXPECT_FALSE(check.KeyExists(kProgramKey + "\\Sub"));
  EXPECT_FALSE(check.KeyExists("\\Software\\Lumeda\\Lumeda Captura\\2.0"));
  ASSERT_TRUE(check.OpenKey(kProgramKey, false));
  EXPECT_FALSE(check.ValueExists("v"));
  // The deletions do not create the key they work in.
  check.CloseKey();
  ASSERT_TRUE(check.DeleteKey(kProgramKey));
  // The path is still remembered but its key is gone: the answer is false, not an error.
  EXPECT_FALSE(reg.DeleteValue("v"));
  EXPECT_FALSE(reg.DeleteKey("Sub"));
  EXPECT_FALSE(check.KeyExists(kProgramKey));
}

TEST_F(EasyReg, WhenTheKeyCannotBeOpenedReadsFailSoftlyAndWritesSayNothingWasCreated) {
  // An unprivileged process cannot create keys under the machine roots.
  SetPrivileged(false);
  for (const Operation& op : Operations()) {
    TEasyReg reg;
    ConfigureLikeTheMainWindow(reg);
    reg.SetRegBaseKey(bkHKEY_LOCAL_MACHINE);
    // Without a path built first, a deletion would raise the error for a missing path and never
    // reach the key that cannot be opened.
    if (op.deletion) {
      EXPECT_FALSE(reg.ValueExists("v"));  // builds the path
    }
    QString result;
    const QString error = ErrorOf<TEasyRegException>([&] { result = op.call(reg, "v"); });
    if (op.unopenedError.isEmpty()) {
      // "<sem erro>" is the text ErrorOf gives when nothing was raised.
      EXPECT_EQ(error, "<sem erro>") << op.name;
      EXPECT_EQ(result, op.unopenedResult) << op.name;
    } else {
      EXPECT_EQ(error, op.unopenedError) << op.name;
    }
  }
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
  SetPrivileged(true);
  EXPECT_FALSE(TRegistry(HKEY_LOCAL_MACHINE).KeyExists(kProgramKey));
}

TEST_F(EasyReg, AccessDeniedOnAMachineRootReachesTheCallerUnchanged) {
  SetPrivileged(true);
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  reg.SetRegBaseKey(bkHKEY_LOCAL_MACHINE);
  // Written with rights, so the key exists afterwards. The later write then opens it and fails on
  // the value itself, unlike a key that cannot be opened, which gives "Valor não criado".
  reg.WriteString("Pasta", "/srv/imagens/");
  SetPrivileged(false);
  EXPECT_EQ(reg.ReadString("Pasta"), "/srv/imagens/");
  EXPECT_TRUE(reg.ValueExists("Pasta"));
  // The derived type is caught first; in the other order a wrapped error would pass for the
  // registry's own.
  try {
    reg.WriteString("Pasta", "/tmp/");
    FAIL() << "no error";
  } catch (const TEasyRegException& error) {
    FAIL() << "wrapped: " << error.what();
  } catch (const ERegistryException& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Acesso negado")) << error.what();
  }
  EXPECT_EQ(reg.ReadString("Pasta"), "/srv/imagens/");
}

TEST_F(EasyReg, TypedReadsOfMissingValuesRaiseTheRegistryError) {
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  reg.WriteString("texto", "1");
  const std::vector<std::pair<const char*, std::function<void()>>> reads = {
      {"ReadInteger", [&] { reg.ReadInteger("nada"); }},
      {"ReadBoolean", [&] { reg.ReadBoolean("nada"); }},
      {"ReadCurrency", [&] { reg.ReadCurrency("nada"); }},
      {"ReadFloat", [&] { reg.ReadFloat("nada"); }},
  };
  for (const auto& [what, read] : reads) {
    EXPECT_EQ(ErrorOf<ERegistryException>(read), "Tipo de dados inválido para 'nada'") << what;
    // The check above would also accept the derived type. Here a plain ERegistryException is
    // swallowed and a TEasyRegException passed on, so "<sem erro>" proves the error was not
    // wrapped.
    EXPECT_EQ(ErrorOf<TEasyRegException>([&] {
                try {
                  read();
                } catch (const TEasyRegException&) {
                  throw;
                } catch (const ERegistryException&) {
                }
              }),
              "<sem erro>")
        << what;
  }
  // The stored text is "1", yet it is not converted: the kind of the value decides, not its
  // content.
  EXPECT_EQ(ErrorOf<ERegistryException>([&] { reg.ReadInteger("texto"); }),
            "Tipo de dados inválido para 'texto'");
  // The component is usable again after an error.
  EXPECT_EQ(reg.ReadString("texto"), "1");
}

TEST_F(EasyReg, SetBaseKeyMapsTheRootsAndAnythingElseToClassesRoot) {
  TEasyReg reg;
  const std::vector<std::pair<int, HKEY>> cases = {
      {0, HKEY_LOCAL_MACHINE},  {1, HKEY_CLASSES_ROOT}, {2, HKEY_CURRENT_USER},   {3, HKEY_USERS},
      {4, HKEY_CURRENT_CONFIG}, {5, HKEY_CLASSES_ROOT}, {200, HKEY_CLASSES_ROOT}, {255, HKEY_CLASSES_ROOT},
  };
  for (const auto& [key, root] : cases) {
    // Starts each case from a known root, so that a call which left the root alone would show in
    // the cases expecting another one.
    reg.SetBaseKey(bkHKEY_CURRENT_USER);
    reg.SetBaseKey(static_cast<TRootKey>(key));
    EXPECT_EQ(reg.RootKey(), root) << key;
  }
  // An operation with such a base key lands in HKEY_CLASSES_ROOT.
  SetPrivileged(true);
  ConfigureLikeTheMainWindow(reg);
  reg.SetRegBaseKey(static_cast<TRootKey>(9));
  reg.WriteInteger("n", 9);
  EXPECT_EQ(reg.ReadInteger("n"), 9);
  TRegistry check(HKEY_CLASSES_ROOT);
  ASSERT_TRUE(check.OpenKey(kProgramKey, false));
  EXPECT_EQ(check.ReadInteger("n"), 9);
  EXPECT_FALSE(TRegistry(HKEY_CURRENT_USER).KeyExists(kProgramKey));
}

TEST_F(EasyReg, EachRootHasItsOwnProgramKey) {
  SetPrivileged(true);
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  for (int root = 0; root <= 4; ++root) {
    reg.SetRegBaseKey(static_cast<TRootKey>(root));
    reg.WriteInteger("root", root);
  }
  // Read only after all five writes: if two roots shared a key, the later number would have
  // replaced the earlier one.
  for (int root = 0; root <= 4; ++root) {
    reg.SetRegBaseKey(static_cast<TRootKey>(root));
    EXPECT_EQ(reg.ReadInteger("root"), root);
  }
}

TEST_F(EasyReg, ThePathIsBuiltFromTheNamesAsGiven) {
  TEasyReg reg;
  reg.SetRegBaseKey(bkHKEY_CURRENT_USER);
  reg.SetCompanyName(" Lumeda ");
  reg.SetProgramName("Lumeda\tCaptura");
  reg.SetProgramVersion("1.3 ");
  reg.WriteString("v", "x");
  // Only a wholly blank name is refused; spaces around a name and a tab within it stay part of the
  // key.
  EXPECT_EQ(reg.RegString(), "Software\\ Lumeda \\Lumeda\tCaptura\\1.3 \\");
  TRegistry check(HKEY_CURRENT_USER);
  EXPECT_TRUE(check.KeyExists("\\Software\\ Lumeda \\Lumeda\tCaptura\\1.3 "));
  EXPECT_FALSE(check.KeyExists("\\Software\\Lumeda"));
}

TEST_F(EasyReg, TransformationIsItsOwnInverseBelow256) {
  // Each character is combined by exclusive or with the code's low byte, then its eight bits are
  // inverted: 0x41 with code 0 gives 0xBE, and with code 0x41 gives 0, inverted to 0xFF.
  EXPECT_EQ(TEasyReg::Transform("A", 0), QString(QChar(0xBE)));
  EXPECT_EQ(TEasyReg::Transform("A", 0x41), QString(QChar(0xFF)));
  EXPECT_EQ(TEasyReg::Transform(QString(QChar(0xFF)), 0), QString(QChar(0)));
  EXPECT_EQ(TEasyReg::Transform("A", 0x7741), TEasyReg::Transform("A", 0x41));  // low byte only
  EXPECT_EQ(TEasyReg::Transform("", 5), "");
  const QString euro = QString(QChar(0x20AC));
  EXPECT_EQ(TEasyReg::Transform(euro, 0), QString(QChar(0x53)));  // upper bits dropped
  // Includes character 0, so the size check also shows that a NUL does not end the string.
  QString all;
  for (int c = 0; c < 256; ++c) all += QChar(c);
  for (std::int32_t code : {0, 1, 0x55, 0xFF, -1, 123456789, std::numeric_limits<std::int32_t>::min()}) {
    const QString once = TEasyReg::Transform(all, code);
    EXPECT_EQ(once.size(), all.size());
    // A code whose low byte is 0xFF leaves every character as it was.
    if ((code & 0xFF) == 0xFF)
      EXPECT_EQ(once, all) << code;
    else
      EXPECT_NE(once, all) << code;
    EXPECT_EQ(TEasyReg::Transform(once, code), all) << code;
  }
}

TEST_F(EasyReg, EncryptedStringsRoundTripAndAreNotStoredAsWritten) {
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  // With code -2 the low byte is 0xFE, so only the lowest bit changes and "p" is stored as "q". In
  // the third case 0xCB with 0x34 gives 0xFF, inverted to 0.
  const std::vector<std::pair<QString, std::int32_t>> cases = {
      {"Olá, Mundo! ÿ", 0x1234},
      {"palavra-passe", -2},
      {QString(QChar(0xCB)) + "x", 0x34},  // transforms into a NUL character
      {"", 9},
  };
  for (const auto& [text, code] : cases) {
    reg.WriteEncryptedString("segredo", text, code);
    const QString stored = reg.ReadString("segredo");
    // Holds for the text with a NUL in front too, so storing must not cut a string there.
    EXPECT_EQ(stored.size(), text.size());
    if (!text.isEmpty()) {
      EXPECT_NE(stored, text);
    }
    EXPECT_EQ(stored, TEasyReg::Transform(text, code));
    EXPECT_EQ(reg.ReadEncryptedString("segredo", code), text);
  }
  // Characters above 255 come back as their low byte.
  reg.WriteEncryptedString("euro", QString(QChar(0x20AC)), 3);
  EXPECT_EQ(reg.ReadEncryptedString("euro", 3), QString(QChar(0xAC)));
  EXPECT_EQ(reg.ReadEncryptedString("missing", 3), "");
}

TEST_F(EasyReg, RunOnceRecordsTheQuotedExecutableForTheCurrentUser) {
  TEasyReg reg;  // no names, machine base key: neither matters here
  reg.RunOnce("Lumeda Captura");
  TRegistry check(HKEY_CURRENT_USER);
  ASSERT_TRUE(check.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", false));
  EXPECT_EQ(check.GetValueKind("Lumeda Captura"), REG_SZ);
  const QString stored = check.ReadString("Lumeda Captura");
  // The quotes keep a path with spaces together as one command.
  EXPECT_EQ(stored, '"' + QCoreApplication::applicationFilePath() + '"');
  EXPECT_TRUE(QFileInfo(stored.mid(1, stored.size() - 2)).isExecutable());
  // RunOnce leaves the component's own path unbuilt, so it does not prepare a later deletion.
  EXPECT_TRUE(reg.RegString().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(machineDb_));
}

TEST_F(EasyReg, MessagesOneSixAndTwoCallTheirHandlers) {
  TEasyReg reg;
  for (int message : {1, 2, 6, 0, 3}) reg.Dispatch(message);  // nothing assigned: nothing happens
  QStringList calls;
  reg.SetOnCreate([&](QObject* sender) { calls << (sender == &reg ? "create" : "?"); });
  reg.SetOnActivate([&](QObject* sender) { calls << (sender == &reg ? "activate" : "?"); });
  reg.SetOnDestroy([&](QObject* sender) { calls << (sender == &reg ? "destroy" : "?"); });
  // Only 1, 6 and 2 have a handler; 0, 3, 5 and 7 pass without effect, and the second 1 calls its
  // handler again, which makes four calls.
  for (int message : {1, 6, 2, 0, 3, 5, 7, 1}) reg.Dispatch(message);
  EXPECT_EQ(calls, (QStringList{"create", "activate", "destroy", "create"}));
}

TEST_F(EasyReg, ADamagedDatabaseReachesTheCaller) {
  // The folder may not exist before the first registry access, and the file below is written
  // directly.
  QDir().mkpath(QFileInfo(userDb_).absolutePath());
  WriteFile(userDb_, QByteArray(4096, 'x'));
  TEasyReg reg;
  ConfigureLikeTheMainWindow(reg);
  const QString error = ErrorOf<ERegistryException>([&] { reg.ValueExists("Pasta"); });
  EXPECT_TRUE(error.startsWith("A base de dados do registo está danificada")) << error.toStdString();
  // The damaged file is left byte for byte as it was, neither replaced nor emptied.
  EXPECT_EQ(FileBytes(userDb_), QByteArray(4096, 'x'));
}
