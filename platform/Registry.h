#pragma once
// A hierarchical settings registry: five roots, keys that exist on their own
// and typed values, kept in SQLite databases.
//
// HKEY_CURRENT_USER lives in the user's database,
//   $LUMEDA_REGISTRY_DB, else $XDG_CONFIG_HOME/lumeda/registry.db
//   (XDG_CONFIG_HOME defaults to ~/.config).
// The other four roots share one machine-wide database,
//   $LUMEDA_MACHINE_REGISTRY_DB, else /var/lib/lumeda/registry.db,
// which ordinary users may read but not change: a change there from an
// unprivileged process fails with an access-denied ERegistryException.
// A process counts as privileged when its effective user is root, unless
// LUMEDA_REGISTRY_UNPRIVILEGED says otherwise ("1" unprivileged, "0"
// privileged).
//
// Key paths use '\' between names. A path that starts with '\' is taken
// from the root, any other from the open key (or the root when none is
// open). Key and value names match case-insensitively; the spelling given
// when an entry was created is kept. Strings are kept as UTF-8 text.
//
// Every TRegistry opens its own database connection and closes it when it
// is destroyed; concurrent use by several processes is safe.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>

enum class HKEY : std::uint8_t { LocalMachine, ClassesRoot, CurrentUser, Users, CurrentConfig };
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::LocalMachine;
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY::ClassesRoot;
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::CurrentUser;
inline constexpr HKEY HKEY_USERS = HKEY::Users;
inline constexpr HKEY HKEY_CURRENT_CONFIG = HKEY::CurrentConfig;

// "HKEY_CURRENT_USER" and so on.
QString RootKeyName(HKEY root);

// The stored kind of a value.
enum TRegValueKind : int { REG_NONE = 0, REG_SZ = 1, REG_BINARY = 3, REG_DWORD = 4 };
enum class TRegDataType { rdUnknown, rdString, rdInteger, rdBinary };

// Fixed-point money value with four decimals, held as value x 10000.
struct TCurrency {
  std::int64_t Scaled = 0;
  static constexpr TCurrency FromScaled(std::int64_t scaled) { return TCurrency{scaled}; }
  static constexpr TCurrency FromInt(std::int64_t units) { return TCurrency{units * 10000}; }
  // Rounds to the nearest 1/10000, halves away from zero.
  static TCurrency FromDouble(double value);
  double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }
  friend constexpr bool operator==(TCurrency, TCurrency) = default;
};

// Errors of the registry: a typed read of a missing value or of another
// kind, a refused change, a damaged or unreadable database.
class ERegistryException : public std::runtime_error {
 public:
  explicit ERegistryException(const QString& message);
  QString Message() const { return QString::fromUtf8(what()); }
};

// Where the databases are and whether this process may change the
// machine-wide one (see the top of this file).
namespace RegistryLocation {
QString UserDatabase();
QString MachineDatabase();
bool Privileged();
}  // namespace RegistryLocation

class TRegistryDatabase;

// Access object: a root, at most one open key, and the operations on it.
class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER);
  // Opens the databases for reading only: nothing is created or changed (a
  // reader that must never wait for or disturb a writer).
  enum TReadOnly { ReadOnly };
  TRegistry(HKEY root, TReadOnly);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  // Closes the open key when the root changes.
  void SetRootKey(HKEY root);

  // Opens the key at path, creating it and its missing parents when
  // canCreate. False when it does not exist (and may not or cannot be
  // created); the previously open key then stays open.
  bool OpenKey(const QString& path, bool canCreate);
  void CloseKey();
  bool HasCurrentKey() const { return currentKey_ != 0; }
  // Full path of the open key from its root, without a leading '\'.
  QString CurrentPath() const { return currentPath_; }

  // Whether the key at path exists; path as for OpenKey.
  bool KeyExists(const QString& path);
  // Deletes the key at path with all its subkeys and values. False when
  // there is no such key or path names the root itself.
  bool DeleteKey(const QString& path);
  QStringList GetKeyNames();

  // Value operations work on the open key; without one, nothing exists,
  // typed reads fail and writes fail.
  bool ValueExists(const QString& name);
  bool DeleteValue(const QString& name);
  TRegDataType GetDataType(const QString& name);
  TRegValueKind GetValueKind(const QString& name);
  QStringList GetValueNames();

  void WriteString(const QString& name, const QString& value);
  // A missing value reads as empty; a value of another kind fails.
  QString ReadString(const QString& name);
  // REG_DWORD.
  void WriteInteger(const QString& name, std::int32_t value);
  std::int32_t ReadInteger(const QString& name);
  // REG_DWORD 1 or 0; any non-zero number reads as true.
  void WriteBool(const QString& name, bool value);
  bool ReadBool(const QString& name);
  // 8 bytes REG_BINARY: the scaled value as a little-endian 64-bit integer.
  void WriteCurrency(const QString& name, TCurrency value);
  TCurrency ReadCurrency(const QString& name);
  // 8 bytes REG_BINARY: a little-endian IEEE double.
  void WriteFloat(const QString& name, double value);
  double ReadFloat(const QString& name);
  void WriteBinaryData(const QString& name, const QByteArray& data);
  QByteArray ReadBinaryData(const QString& name);

 private:
  TRegistryDatabase& Db();
  // The key row a path starts from.
  std::int64_t BaseKey(bool absolute) const;
  QString FullName(const QString& valueName) const;
  void WriteValue(const QString& name, TRegValueKind kind, const QByteArray& data, bool isText,
                  std::int64_t number);
  // Kind and raw data of a value; false when missing.
  bool ReadValue(const QString& name, TRegValueKind& kind, QByteArray& data, std::int64_t& number);

  HKEY root_;
  bool readOnly_ = false;
  std::unique_ptr<TRegistryDatabase> db_;
  std::int64_t currentKey_ = 0;
  QString currentPath_;
};
