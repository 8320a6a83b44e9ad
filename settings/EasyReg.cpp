/*
 * Stores and fetches typed settings under one registry key whose path is joined from the company,
 * program and version names. Apart from RunOnce, the registry operations hand a small lambda to
 * Frame, which readies path and root, opens the key and tells the lambda whether that worked. The
 * registry object lives for one call only, and FReg points at it just that long, so the lambdas
 * may use FReg but nothing may keep it. Deletions reuse the path of an earlier call and so need
 * one to have come first.
 */
#include "settings/EasyReg.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Blanks and control characters, as trimmed around names and the key path.
bool IsBlank(QChar c) { return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control; }

// Two indexes close in from both ends. A text of nothing but blanks ends with first equal to last
// and gives an empty string.
QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

QString ExecutablePath() {
  // applicationFilePath() needs an application object; without one the kernel's link to the
  // running executable is resolved instead.
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

constexpr const char* kNoRegistry = "Erro: Nenhum registo indicado";
constexpr const char* kNotCreated = "Erro: Valor não criado";

}  // namespace

TEasyReg::TEasyReg(QObject* owner) : QObject(owner) {}

TEasyReg::~TEasyReg() = default;

// Trimming here only decides whether a name counts as blank; the path takes the names as they were
// set. "A", "B" and "1" give "Software\A\B\1\". A blank name throws before the assignment, so
// FRegString keeps the earlier path.
void TEasyReg::BuildKey() {
  if (TrimBlanks(FCompany).isEmpty()) throw TEasyRegException(QStringLiteral("Lumeda"));
  if (TrimBlanks(FProgName).isEmpty()) throw TEasyRegException(QStringLiteral("Lumeda X"));
  if (TrimBlanks(FProgVer).isEmpty()) throw TEasyRegException(QStringLiteral("Versão 0"));
  FRegString = "Software\\" + FCompany + "\\" + FProgName + "\\" + FProgVer + "\\";
}

// Makes FReg refer to a call's registry object, and closes the key and
// forgets the object however the call ends.
class RegistryInUse {
 public:
  // The slot is held by reference, so the destructor can clear the caller's own pointer. Declare
  // the guard after the registry object: it is then destroyed first, while CloseKey still has a
  // live object to work on.
  RegistryInUse(TRegistry*& slot, TRegistry& registry) : slot_(slot) { slot_ = &registry; }
  ~RegistryInUse() {
    slot_->CloseKey();
    slot_ = nullptr;
  }
  // A second copy would call CloseKey through a slot the first had already set to null.
  RegistryInUse(const RegistryInUse&) = delete;
  RegistryInUse& operator=(const RegistryInUse&) = delete;

 private:
  TRegistry*& slot_;
};

// The return type is deduced from step, so one frame serves void, bool, number and text
// operations. Because of that deduction this definition must stay above its callers.
template <typename Step>
auto TEasyReg::Frame(const char* emptyPathMessage, bool deletion, Step step) {
  // A built path starts with "Software\" and is never empty, so the check below can fire only for
  // a deletion made before any path was built.
  if (!deletion) BuildKey();
  if (FRegString.isEmpty()) throw TEasyRegException(QString::fromUtf8(emptyPathMessage));
  // The root is derived again on every call, so a new RegBaseKey takes effect at the next
  // operation.
  SetBaseKey(FRegBaseKey);
  TRegistry registry(FRootKey);
  const RegistryInUse inUse(FReg, registry);
  const bool opened = FReg->OpenKey(TrimBlanks(FRegString), !deletion);
  return step(opened);
}

void TEasyReg::WriteString(const QString& Name, const QString& Value) {
  Frame("Erro: Não foram indicados valores", false, [&](bool opened) {
    // A key that did not open skips the write and leaves the verdict to the check below. That
    // check asks only whether a value of this name exists; it does not compare contents.
    if (opened) FReg->WriteString(Name, Value);
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QString::fromUtf8(kNotCreated));
  });
}

QString TEasyReg::ReadString(const QString& Name) {
  return Frame(kNoRegistry, false, [&](bool opened) { return opened ? FReg->ReadString(Name) : QString(); });
}

void TEasyReg::WriteEncryptedString(const QString& Name, const QString& Value, std::int32_t Code) {
  Frame("Error: No RegString Provided", false, [&](bool opened) {
    if (opened) FReg->WriteString(Name, Transform(Value, Code));
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QString::fromUtf8(kNotCreated));
  });
}

QString TEasyReg::ReadEncryptedString(const QString& Name, std::int32_t Code) {
  return Frame(kNoRegistry, false, [&](bool opened) {
    // An unopened key yields an empty text, which Transform returns as empty.
    const QString text = opened ? FReg->ReadString(Name) : QString();
    return Transform(text, Code);
  });
}

void TEasyReg::SetBaseKey(TRootKey Key) {
  switch (Key) {
    case bkHKEY_LOCAL_MACHINE: FRootKey = HKEY_LOCAL_MACHINE; break;
    case bkHKEY_CLASSES_ROOT: FRootKey = HKEY_CLASSES_ROOT; break;
    case bkHKEY_CURRENT_USER: FRootKey = HKEY_CURRENT_USER; break;
    case bkHKEY_USERS: FRootKey = HKEY_USERS; break;
    case bkHKEY_CURRENT_CONFIG: FRootKey = HKEY_CURRENT_CONFIG; break;
    default: FRootKey = HKEY_CLASSES_ROOT; break;
  }
}

void TEasyReg::WriteInteger(const QString& Name, std::int32_t Value) {
  Frame(kNoRegistry, false, [&](bool opened) {
    if (opened) FReg->WriteInteger(Name, Value);
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QStringLiteral("Erro: Valor não foi criado"));
  });
}

// -1 stands for a key that could not be opened, so callers cannot tell it from a stored -1.
// ReadCurrency and ReadFloat follow the same convention.
std::int32_t TEasyReg::ReadInteger(const QString& Name) {
  return Frame(kNoRegistry, false,
               [&](bool opened) { return opened ? FReg->ReadInteger(Name) : std::int32_t{-1}; });
}

void TEasyReg::WriteBoolean(const QString& Name, bool Value) {
  Frame(kNoRegistry, false, [&](bool opened) {
    if (opened) FReg->WriteBool(Name, Value);
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QString::fromUtf8(kNotCreated));
  });
}

bool TEasyReg::ReadBoolean(const QString& Name) {
  return Frame(kNoRegistry, false, [&](bool opened) { return opened && FReg->ReadBool(Name); });
}

bool TEasyReg::KeyExists(const QString& Name) {
  return Frame(kNoRegistry, false, [&](bool opened) { return opened && FReg->KeyExists(Name); });
}

bool TEasyReg::ValueExists(const QString& Name) {
  return Frame(kNoRegistry, false, [&](bool opened) {
    // An empty name is answered with false without asking the registry.
    if (!opened || Name.isEmpty()) return false;
    return FReg->ValueExists(Name);
  });
}

bool TEasyReg::DeleteKey(const QString& Name) {
  // Passing true skips BuildKey and keeps OpenKey from creating the key. Names changed through the
  // setters since the last built path therefore have no effect here.
  return Frame(kNoRegistry, true, [&](bool opened) { return opened && FReg->DeleteKey(Name); });
}

bool TEasyReg::DeleteValue(const QString& Name) {
  return Frame(kNoRegistry, true, [&](bool opened) { return opened && FReg->DeleteValue(Name); });
}

void TEasyReg::WriteCurrency(const QString& Name, TCurrency Value) {
  Frame(kNoRegistry, false, [&](bool opened) {
    if (opened) FReg->WriteCurrency(Name, Value);
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QString::fromUtf8(kNotCreated));
  });
}

TCurrency TEasyReg::ReadCurrency(const QString& Name) {
  return Frame(kNoRegistry, false,
               [&](bool opened) { return opened ? FReg->ReadCurrency(Name) : TCurrency::FromInt(-1); });
}

void TEasyReg::WriteFloat(const QString& Name, double Value) {
  Frame(kNoRegistry, false, [&](bool opened) {
    if (opened) FReg->WriteFloat(Name, Value);
    if (!FReg->ValueExists(Name)) throw TEasyRegException(QString::fromUtf8(kNotCreated));
  });
}

double TEasyReg::ReadFloat(const QString& Name) {
  return Frame(kNoRegistry, false, [&](bool opened) { return opened ? FReg->ReadFloat(Name) : -1.0; });
}

// Works without Frame: it needs no company or program names and leaves FRootKey and FRegString
// alone. If the key does not open, nothing is written and no error is raised.
void TEasyReg::RunOnce(const QString& ApplicationPath) {
  TRegistry registry(HKEY_CURRENT_USER);
  const RegistryInUse inUse(FReg, registry);
  if (FReg->OpenKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"), true))
    FReg->WriteString(ApplicationPath, u'"' + ExecutablePath() + u'"');
}

void TEasyReg::Dispatch(int Message) {
  switch (Message) {
    case WM_CREATE:
      if (FOnCreate) FOnCreate(this);
      break;
    case WM_ACTIVATE:
      if (FOnActivate) FOnActivate(this);
      break;
    case WM_DESTROY:
      if (FOnDestroy) FOnDestroy(this);
      break;
    default: break;
  }
}

QString TEasyReg::Transform(const QString& text, std::int32_t code) {
  // The unsigned cast comes first so that negative codes are well defined: -1 gives the key 0xFF.
  const unsigned key = static_cast<std::uint32_t>(code) & 0xFFu;
  QString result(text.size(), Qt::Uninitialized);
  // With code 5, 'A' (0x41) becomes 0x41 ^ 0x05 = 0x44, inverted 0xBB. A second pass gives 0xBB ^
  // 0x05 = 0xBE, inverted 0x41 again.
  for (qsizetype i = 0; i < text.size(); ++i)
    result[i] = QChar(static_cast<char16_t>(~((text[i].unicode() & 0xFFu) ^ key) & 0xFFu));
  return result;
}
