#pragma once
// TEasyReg: typed settings in the program's own registry key,
//   <root>\Software\<CompanyName>\<ProgramName>\<ProgramVersion>
// Every call stands alone: it builds the key path, opens the key (creating
// it when missing, except for the deletions), does its one read, write,
// test or deletion, and closes the key again.

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Registry.h"

enum TRootKey : std::uint8_t {
  bkHKEY_LOCAL_MACHINE,
  bkHKEY_CLASSES_ROOT,
  bkHKEY_CURRENT_USER,
  bkHKEY_USERS,
  bkHKEY_CURRENT_CONFIG
};

using TNotifyEvent = std::function<void(QObject* sender)>;

// Raised by TEasyReg itself; a handler for registry errors catches it too.
class TEasyRegException : public ERegistryException {
 public:
  using ERegistryException::ERegistryException;
};

class TEasyReg : public QObject {
  Q_OBJECT

 public:
  // Message numbers the component answers (window creation, destruction,
  // activation).
  static constexpr int WM_CREATE = 1;
  static constexpr int WM_DESTROY = 2;
  static constexpr int WM_ACTIVATE = 6;

  explicit TEasyReg(QObject* owner = nullptr);
  ~TEasyReg() override;

  const TNotifyEvent& OnCreate() const { return FOnCreate; }
  void SetOnCreate(TNotifyEvent handler) { FOnCreate = std::move(handler); }
  const TNotifyEvent& OnActivate() const { return FOnActivate; }
  void SetOnActivate(TNotifyEvent handler) { FOnActivate = std::move(handler); }
  const TNotifyEvent& OnDestroy() const { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent handler) { FOnDestroy = std::move(handler); }
  TRootKey RegBaseKey() const { return FRegBaseKey; }
  void SetRegBaseKey(TRootKey key) { FRegBaseKey = key; }
  QString CompanyName() const { return FCompany; }
  void SetCompanyName(const QString& name) { FCompany = name; }
  QString ProgramName() const { return FProgName; }
  void SetProgramName(const QString& name) { FProgName = name; }
  QString ProgramVersion() const { return FProgVer; }
  void SetProgramVersion(const QString& version) { FProgVer = version; }

  void WriteString(const QString& Name, const QString& Value);
  QString ReadString(const QString& Name);
  void WriteEncryptedString(const QString& Name, const QString& Value, std::int32_t Code);
  QString ReadEncryptedString(const QString& Name, std::int32_t Code);
  // Selects the root of the next calls; values outside the enumeration
  // select HKEY_CLASSES_ROOT.
  void SetBaseKey(TRootKey Key);
  void WriteInteger(const QString& Name, std::int32_t Value);
  std::int32_t ReadInteger(const QString& Name);
  void WriteBoolean(const QString& Name, bool Value);
  bool ReadBoolean(const QString& Name);
  bool KeyExists(const QString& Name);
  bool ValueExists(const QString& Name);
  // The deletions work in the key of the latest call that built a path.
  bool DeleteKey(const QString& Name);
  bool DeleteValue(const QString& Name);
  void WriteCurrency(const QString& Name, TCurrency Value);
  TCurrency ReadCurrency(const QString& Name);
  void WriteFloat(const QString& Name, double Value);
  double ReadFloat(const QString& Name);
  // Asks the desktop to start the running program once more at the next
  // session: HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\RunOnce,
  // value ApplicationPath = the executable's path in double quotes.
  void RunOnce(const QString& ApplicationPath);

  // Hands a window message to the component: 1 calls OnCreate, 6
  // OnActivate, 2 OnDestroy, each only when assigned.
  void Dispatch(int Message);

  // The text transformation of the two encrypted operations: each
  // character's low byte XOR the low byte of code, inverted. Only an
  // obfuscation that keeps the text from being read at a glance; it is no
  // encryption. Its own inverse for texts of characters below 256; a code
  // whose low byte is 0xFF leaves the text unchanged.
  static QString Transform(const QString& text, std::int32_t code);

  // Root currently used (set by SetBaseKey) and the latest built key path.
  HKEY RootKey() const { return FRootKey; }
  QString RegString() const { return FRegString; }

 private:
  TRegistry* FReg = nullptr;

 protected:
  HKEY FRootKey = HKEY_LOCAL_MACHINE;
  TNotifyEvent FOnCreate;
  TNotifyEvent FOnActivate;
  TNotifyEvent FOnDestroy;
  TRootKey FRegKey = bkHKEY_LOCAL_MACHINE;
  TRootKey FRegBaseKey = bkHKEY_LOCAL_MACHINE;
  QString FCompany;
  QString FProgVer;
  QString FProgName;
  QString FRegString;

 private:
  void BuildKey();
  // The frame around every operation but SetBaseKey and RunOnce: builds
  // the path (the deletions reuse the last one), opens the program key in a
  // fresh FReg and runs step(opened), closing and releasing FReg whatever
  // happens.
  template <typename Step>
  auto Frame(const char* emptyPathMessage, bool deletion, Step step);
};
