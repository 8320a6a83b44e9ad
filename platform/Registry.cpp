// The registry emulation: roots, key paths and typed values over the SQLite
// layer in RegistryDatabase.cpp.
#include "platform/Registry.h"

#include <unistd.h>

#include <QDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/RegistryDatabase.h"

// Turns registry calls into SQL on the `keys` and `vals` tables. A call gets its connection from
// Db(), checks Readable() or Writable(), which also opens the file, and only then prepares
// statements. Paths start at the row chosen by BaseKey() and are followed name by name in
// Resolve(); typed reads and writes all pass through ReadValue() and WriteValue(). The object's
// state is the root, the lazily made connection and the open key as a row id plus path, so
// OpenKey() has to succeed before values can be used. Changes run inside a WriteTransaction, which
// rolls back unless Commit() was reached.
QString RootKeyName(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
  }
  // Reached only by a number outside the enumerators, such as 9 cast to HKEY, which gives
  // "HKEY_9".
  return QStringLiteral("HKEY_%1").arg(static_cast<int>(root));
}

// Scales first and checks the range before rounding, because llround has no defined result for
// NaN, infinity or a value beyond 64 bits. The lower bound is inclusive since -2^63 itself fits.
// Example: 1.23456 scales to 12345.6 and is held as 12346.
TCurrency TCurrency::FromDouble(double value) {
  const double scaled = value * 10000.0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw ERegistryException(QStringLiteral("Valor monetário fora dos limites: %1").arg(value));
  return TCurrency{std::llround(scaled)};
}

// runtime_error holds a narrow string, so the text is stored as UTF-8; Message() decodes it the
// same way, which keeps accented letters intact.
ERegistryException::ERegistryException(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

namespace RegistryLocation {

QString UserDatabase() {
  // An explicit path is used exactly as given, without the absolute-path check applied to
  // XDG_CONFIG_HOME below.
  const QString explicitPath = qEnvironmentVariable("LUMEDA_REGISTRY_DB");
  if (!explicitPath.isEmpty()) return explicitPath;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // Relative values are invalid by the XDG rules and are ignored.
  if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + "/.config";
  return config + "/lumeda/registry.db";
}

QString MachineDatabase() {
  const QString explicitPath = qEnvironmentVariable("LUMEDA_MACHINE_REGISTRY_DB");
  if (!explicitPath.isEmpty()) return explicitPath;
  return QStringLiteral("/var/lib/lumeda/registry.db");
}

// The override is trimmed and lower-cased, so " TRUE " counts as "true". Any other text, including
// an unset variable, falls through to the effective user id. The answer only decides whether Db()
// asks for write access; Writable() can still refuse if the file cannot be written.
bool Privileged() {
  const QString forced = qEnvironmentVariable("LUMEDA_REGISTRY_UNPRIVILEGED").trimmed().toLower();
  if (forced == "1" || forced == "true" || forced == "yes") return false;
  if (forced == "0" || forced == "false" || forced == "no") return true;
  return geteuid() == 0;
}

}  // namespace RegistryLocation

namespace {

// Empty parts are dropped, so "\A\\B\" yields A and B. The leading '\' is lost here too, which is
// why callers test for it on the original path.
QStringList SplitPath(const QString& path) { return path.split(u'\\', Qt::SkipEmptyParts); }

// Walks from base along names; 0 when a key is missing and create is off.
// Fills the names as stored.
std::int64_t Resolve(TRegistryDatabase& db, std::int64_t base, const QStringList& names, bool create,
                     QStringList* stored) {
  const QString context = QStringLiteral("abrir a chave");
  std::int64_t id = base;
  for (const QString& name : names) {
    // Each step matches the folded name under the current parent; (parent, folded) is unique, so
    // at most one row comes back. An empty list of names runs no step and returns base itself.
    Statement find(db, "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2", context);
    find.Bind(1, id).Bind(2, Fold(name));
    if (find.Step()) {
      id = find.Int(0);
      if (stored) stored->append(find.Text(1));
      continue;
    }
    if (!create) return 0;
    Statement insert(db, "INSERT INTO keys(parent, name, folded) VALUES (?1, ?2, ?3)", context);
    insert.Bind(1, id).Bind(2, name).Bind(3, Fold(name));
    // Extended result codes are on, so the low byte is compared: a foreign key failure is 787, and
    // 787 & 0xff is 19, SQLITE_CONSTRAINT. It arises when the parent row no longer exists, for
    // instance an open key deleted since it was opened.
    if ((insert.Run() & 0xff) == SQLITE_CONSTRAINT)
      throw ERegistryException(
          QStringLiteral("A chave foi apagada por outro programa: %1").arg(names.join(u'\\')));
    // The new row becomes the parent for the next name, so a whole missing chain is built in one
    // pass. Callers that create must hold a WriteTransaction, or a failure midway would leave the
    // first keys behind.
    id = sqlite3_last_insert_rowid(db.Handle());
    if (stored) stored->append(name);
  }
  return id;
}

}  // namespace

TRegistry::TRegistry(HKEY root) : root_(root) {}

TRegistry::TRegistry(HKEY root, TReadOnly) : root_(root), readOnly_(true) {}

TRegistry::~TRegistry() = default;

// The key is closed first because its row id and path belong to the old root. The connection is
// dropped only when crossing between the user and machine databases: going from HKEY_LOCAL_MACHINE
// to HKEY_USERS keeps it, going to HKEY_CURRENT_USER does not.
void TRegistry::SetRootKey(HKEY root) {
  if (root == root_) return;
  CloseKey();
  const bool sameDatabase = (root == HKEY_CURRENT_USER) == (root_ == HKEY_CURRENT_USER);
  if (!sameDatabase) db_.reset();
  root_ = root;
}

// Created on first use, so the location variables and the privilege check are read then, not in
// the constructor. The write permission stays fixed for as long as this connection object lives.
TRegistryDatabase& TRegistry::Db() {
  if (!db_) {
    if (root_ == HKEY_CURRENT_USER)
      db_ = std::make_unique<TRegistryDatabase>(RegistryLocation::UserDatabase(), !readOnly_);
    else
      db_ = std::make_unique<TRegistryDatabase>(RegistryLocation::MachineDatabase(),
                                                !readOnly_ && RegistryLocation::Privileged());
  }
  return *db_;
}

// Root row ids start at 1, which leaves 0 free to mean that no key is open.
std::int64_t TRegistry::BaseKey(bool absolute) const {
  return (absolute || currentKey_ == 0) ? RootId(root_) : currentKey_;
}

// A null name means the key itself and adds nothing; an empty but non-null name still adds the
// trailing '\'.
QString TRegistry::FullName(const QString& valueName) const {
  QString full = RootKeyName(root_);
  if (!currentPath_.isEmpty()) full += u'\\' + currentPath_;
  return valueName.isNull() ? full : full + u'\\' + valueName;
}

bool TRegistry::OpenKey(const QString& path, bool canCreate) {
  const bool absolute = path.startsWith(u'\\');
  const QStringList names = SplitPath(path);
  const std::int64_t base = BaseKey(absolute);
  TRegistryDatabase& db = Db();
  QStringList stored;
  std::int64_t id = 0;
  // No names means the start itself: "\" opens the root row (id 3 for HKEY_CURRENT_USER) with an
  // empty path, and "" keeps the open key.
  if (names.isEmpty()) {
    id = base;
  } else {
    // The plain lookup comes first so that opening an existing key never takes the write lock.
    if (db.Readable()) id = Resolve(db, base, names, false, &stored);
    if (id == 0 && canCreate) {
      if (!db.Writable()) return false;
      WriteTransaction transaction(db, QStringLiteral("criar a chave"));
      // The failed lookup may already have stored the names it found. For A\B with only A present,
      // keeping them would give the path A\A\B. The walk is repeated in full because another
      // process may have added keys before the lock was obtained.
      stored.clear();
      id = Resolve(db, base, names, true, &stored);
      transaction.Commit();
    }
  }
  if (id == 0) return false;
  const QString prefix = (absolute || currentKey_ == 0) ? QString() : currentPath_;
  QStringList parts;
  if (!prefix.isEmpty()) parts << prefix;
  parts << stored;
  // The members change only here, after everything that can fail in the database, so a false
  // return or an exception leaves the earlier key open.
  currentKey_ = id;
  currentPath_ = parts.join(u'\\');
  return true;
}

void TRegistry::CloseKey() {
  currentKey_ = 0;
  currentPath_.clear();
}

bool TRegistry::KeyExists(const QString& path) {
  const QStringList names = SplitPath(path);
  if (names.isEmpty()) return true;
  TRegistryDatabase& db = Db();
  if (!db.Readable()) return false;
  return Resolve(db, BaseKey(path.startsWith(u'\\')), names, false, nullptr) != 0;
}

bool TRegistry::DeleteKey(const QString& path) {
  const QStringList names = SplitPath(path);
  if (names.isEmpty()) return false;
  const std::int64_t base = BaseKey(path.startsWith(u'\\'));
  TRegistryDatabase& db = Db();
  // A missing key is reported as false before write access is considered, so only an existing key
  // can raise the access error.
  if (!db.Readable() || Resolve(db, base, names, false, nullptr) == 0) return false;
  if (!db.Writable())
    throw ERegistryException(QStringLiteral("Acesso negado ao apagar a chave '%1'").arg(path));
  const QString context = QStringLiteral("apagar a chave '%1'").arg(path);
  WriteTransaction transaction(db, context);
  // Looked up again under the write lock, since another process may have deleted or recreated the
  // key after the first check. Returning early lets the transaction roll back.
  const std::int64_t id = Resolve(db, base, names, false, nullptr);
  if (id == 0) return false;
  // The recursive query collects the key and all its descendants. Values go first because
  // `vals.key` references `keys`, and removing the keys before them would break that foreign key.
  Statement values(db,
                   "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                   "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
                   "DELETE FROM vals WHERE key IN (SELECT id FROM sub)",
                   context);
  values.Bind(1, id).Step();
  Statement keys(db,
                 "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                 "SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) "
                 "DELETE FROM keys WHERE id IN (SELECT id FROM sub)",
                 context);
  keys.Bind(1, id).Step();
  transaction.Commit();
  return true;
}

// With no key open this lists the keys directly under the root, whereas GetValueNames() then
// returns nothing.
QStringList TRegistry::GetKeyNames() {
  QStringList names;
  TRegistryDatabase& db = Db();
  if (!db.Readable()) return names;
  Statement list(db, "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded",
                 QStringLiteral("listar as chaves"));
  list.Bind(1, BaseKey(false));
  while (list.Step()) names << list.Text(0);
  return names;
}

// Also true for a stored value whose kind is not recognised, because ReadValue() reports the row
// as found.
bool TRegistry::ValueExists(const QString& name) {
  TRegValueKind kind;
  QByteArray data;
  std::int64_t number;
  return ReadValue(name, kind, data, number);
}

bool TRegistry::DeleteValue(const QString& name) {
  if (!ValueExists(name)) return false;
  TRegistryDatabase& db = Db();
  if (!db.Writable())
    throw ERegistryException(QStringLiteral("Acesso negado ao apagar '%1'").arg(FullName(name)));
  const QString context = QStringLiteral("apagar '%1'").arg(name);
  WriteTransaction transaction(db, context);
  Statement remove(db, "DELETE FROM vals WHERE key = ?1 AND folded = ?2", context);
  remove.Bind(1, currentKey_).Bind(2, Fold(name)).Step();
  // Zero rows means another process removed the value between the check above and the lock, so the
  // result is false.
  const bool removed = sqlite3_changes(db.Handle()) > 0;
  transaction.Commit();
  return removed;
}

// REG_NONE covers both a missing value and one of unrecognised kind; ValueExists() tells them
// apart.
TRegValueKind TRegistry::GetValueKind(const QString& name) {
  TRegValueKind kind;
  QByteArray data;
  std::int64_t number;
  return ReadValue(name, kind, data, number) ? kind : REG_NONE;
}

TRegDataType TRegistry::GetDataType(const QString& name) {
  switch (GetValueKind(name)) {
    case REG_SZ: return TRegDataType::rdString;
    case REG_DWORD: return TRegDataType::rdInteger;
    case REG_BINARY: return TRegDataType::rdBinary;
    default: return TRegDataType::rdUnknown;
  }
}

QStringList TRegistry::GetValueNames() {
  QStringList names;
  if (currentKey_ == 0) return names;
  TRegistryDatabase& db = Db();
  if (!db.Readable()) return names;
  Statement list(db, "SELECT name FROM vals WHERE key = ?1 ORDER BY folded",
                 QStringLiteral("listar os valores"));
  list.Bind(1, currentKey_);
  while (list.Step()) names << list.Text(0);
  return names;
}

// The outputs are set only when a row is found; on false they keep what the caller had, so callers
// must test the result before using them.
bool TRegistry::ReadValue(const QString& name, TRegValueKind& kind, QByteArray& data, std::int64_t& number) {
  if (currentKey_ == 0) return false;
  TRegistryDatabase& db = Db();
  if (!db.Readable()) return false;
  Statement read(db, "SELECT kind, data FROM vals WHERE key = ?1 AND folded = ?2",
                 QStringLiteral("ler '%1'").arg(name));
  read.Bind(1, currentKey_).Bind(2, Fold(name));
  if (!read.Step()) return false;
  const std::int64_t storedKind = read.Int(0);
  number = 0;
  data.clear();
  kind = REG_NONE;
  // Anything that does not look like one of our kinds reads as unknown.
  switch (read.Type(1)) {
    case SQLITE_INTEGER:
      number = read.Int(1);
      // The stored kind and SQLite's own column type must agree, and the number must fit 32
      // unsigned bits. A stored -1 therefore comes back as found but REG_NONE, and ReadInteger()
      // rejects it.
      if (storedKind == REG_DWORD && number >= 0 && number <= 0xFFFFFFFFLL) kind = REG_DWORD;
      break;
    case SQLITE_TEXT:
      data = read.Bytes(1);
      if (storedKind == REG_SZ) kind = REG_SZ;
      break;
    case SQLITE_BLOB:
    // A NULL gives empty data and is accepted as empty binary.
    case SQLITE_NULL:
      data = read.Bytes(1);
      if (storedKind == REG_BINARY) kind = REG_BINARY;
      break;
    default: break;
  }
  return true;
}

void TRegistry::WriteValue(const QString& name, TRegValueKind kind, const QByteArray& data, bool isText,
                           std::int64_t number) {
  if (currentKey_ == 0) throw ERegistryException(QStringLiteral("Falha ao gravar dados para '%1'").arg(name));
  TRegistryDatabase& db = Db();
  if (!db.Writable())
    throw ERegistryException(QStringLiteral("Acesso negado ao gravar '%1'").arg(FullName(name)));
  const QString context = QStringLiteral("gravar '%1'").arg(FullName(name));
  WriteTransaction transaction(db, context);
  // On a repeated name only kind and data are replaced, so the first spelling stays: writing
  // "COLOR" over "Color" still lists "Color". The bind chosen below fixes the column type that
  // ReadValue() later checks.
  Statement write(db,
                  "INSERT INTO vals(key, name, folded, kind, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                  "ON CONFLICT(key, folded) DO UPDATE SET kind = excluded.kind, data = excluded.data",
                  context);
  write.Bind(1, currentKey_).Bind(2, name).Bind(3, Fold(name)).Bind(4, static_cast<std::int64_t>(kind));
  if (kind == REG_DWORD)
    write.Bind(5, number);
  else if (isText)
    write.BindText(5, data);
  else
    write.BindBlob(5, data);
  if ((write.Run() & 0xff) == SQLITE_CONSTRAINT)
    throw ERegistryException(
        QStringLiteral("A chave foi apagada por outro programa: %1").arg(FullName(QString())));
  transaction.Commit();
}

void TRegistry::WriteString(const QString& name, const QString& value) {
  WriteValue(name, REG_SZ, value.toUtf8(), true, 0);
}

QString TRegistry::ReadString(const QString& name) {
  TRegValueKind kind;
  QByteArray data;
  std::int64_t number;
  if (!ReadValue(name, kind, data, number)) return QString();
  if (kind != REG_SZ) throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  return QString::fromUtf8(data);
}

// Going through uint32 turns -1 into 4294967295. Widening it directly would store -1, which
// ReadValue() does not accept as REG_DWORD.
void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
  WriteValue(name, REG_DWORD, QByteArray(), false, static_cast<std::uint32_t>(value));
}

std::int32_t TRegistry::ReadInteger(const QString& name) {
  TRegValueKind kind = REG_NONE;
  QByteArray data;
  std::int64_t number = 0;
  if (!ReadValue(name, kind, data, number) || kind != REG_DWORD)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  // Reverses the conversion in WriteInteger(): 4294967295 becomes -1 again.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

// A missing value throws, as in ReadInteger(); it does not read as false.
bool TRegistry::ReadBool(const QString& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data) {
  WriteValue(name, REG_BINARY, data, false, 0);
}

QByteArray TRegistry::ReadBinaryData(const QString& name) {
  TRegValueKind kind = REG_NONE;
  QByteArray data;
  std::int64_t number = 0;
  if (!ReadValue(name, kind, data, number) || kind != REG_BINARY)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  return data;
}

// The byte order is fixed so the file reads alike on any machine. 12.34 is held as 123400
// (0x1E208) and stored as 08 E2 01 00 00 00 00 00.
void TRegistry::WriteCurrency(const QString& name, TCurrency value) {
  QByteArray bytes(8, '\0');
  qToLittleEndian<std::int64_t>(value.Scaled, bytes.data());
  WriteBinaryData(name, bytes);
}

TCurrency TRegistry::ReadCurrency(const QString& name) {
  const QByteArray bytes = ReadBinaryData(name);
  // Length is the only check possible: currency and float values are both 8-byte REG_BINARY with
  // no mark of which they are, so the caller must read with the method matching the write.
  if (bytes.size() != 8)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  return TCurrency::FromScaled(qFromLittleEndian<std::int64_t>(bytes.constData()));
}

// Copies the bit pattern instead of converting the number, so the value returns exactly. 1.0 is
// stored as six zero bytes, then F0 3F.
void TRegistry::WriteFloat(const QString& name, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  QByteArray bytes(8, '\0');
  qToLittleEndian<std::uint64_t>(bits, bytes.data());
  WriteBinaryData(name, bytes);
}

double TRegistry::ReadFloat(const QString& name) {
  const QByteArray bytes = ReadBinaryData(name);
  if (bytes.size() != 8)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  const std::uint64_t bits = qFromLittleEndian<std::uint64_t>(bytes.constData());
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
