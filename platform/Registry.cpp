#include "platform/Registry.h"

#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

// Database layout. Every database holds the five root rows (id = root + 1);
// a key row points at its parent; values belong to a key. Names are kept as
// given and, case-folded, in `folded` for lookups.
//   keys(id, parent -> keys, name, folded)           unique (parent, folded)
//   vals(key -> keys, name, folded, kind, data)      primary key (key, folded)
// data holds UTF-8 TEXT for REG_SZ, an INTEGER 0..2^32-1 for REG_DWORD and a
// BLOB for REG_BINARY. The file carries our application id and schema
// version so that a foreign or newer database is never taken over.
namespace {

constexpr int kApplicationId = 0x4C4D5247;  // "LMRG"
constexpr int kSchemaVersion = 1;
// Reading (all that start-up does once the program key exists) gives up soon
// on a database another program keeps locked: the window must not wait long.
// Writers queue behind each other for longer, so that two copies of the
// program saving at once lose nothing.
constexpr int kBusyTimeoutMs = 2000;
constexpr int kWriteBusyTimeoutMs = 15000;

const char* const kSchema =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER REFERENCES keys(id),"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " UNIQUE(parent, folded));"
    "CREATE TABLE vals("
    " key INTEGER NOT NULL REFERENCES keys(id),"
    " name TEXT NOT NULL,"
    " folded TEXT NOT NULL,"
    " kind INTEGER NOT NULL,"
    " data,"
    " PRIMARY KEY(key, folded)) WITHOUT ROWID;";

std::int64_t RootId(HKEY root) { return static_cast<std::int64_t>(root) + 1; }

QString Fold(const QString& name) { return name.toCaseFolded(); }

QString FromUtf8(const void* text, int bytes) {
  return QString::fromUtf8(static_cast<const char*>(text), bytes);
}

}  // namespace

QString RootKeyName(HKEY root) {
  switch (root) {
    case HKEY_LOCAL_MACHINE: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_CLASSES_ROOT: return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER: return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_USERS: return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG: return QStringLiteral("HKEY_CURRENT_CONFIG");
  }
  return QStringLiteral("HKEY_%1").arg(static_cast<int>(root));
}

TCurrency TCurrency::FromDouble(double value) {
  const double scaled = value * 10000.0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
    throw ERegistryException(QStringLiteral("Valor monetário fora dos limites: %1").arg(value));
  return TCurrency{std::llround(scaled)};
}

ERegistryException::ERegistryException(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

namespace RegistryLocation {

QString UserDatabase() {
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

bool Privileged() {
  const QString forced = qEnvironmentVariable("LUMEDA_REGISTRY_UNPRIVILEGED").trimmed().toLower();
  if (forced == "1" || forced == "true" || forced == "yes") return false;
  if (forced == "0" || forced == "false" || forced == "no") return true;
  return geteuid() == 0;
}

}  // namespace RegistryLocation

// One connection to one database file, opened on first need: for reading
// when the file exists, for writing (creating file and folder) only when a
// change is asked for and allowed.
class TRegistryDatabase {
 public:
  TRegistryDatabase(QString path, bool mayWrite) : path_(std::move(path)), mayWrite_(mayWrite) {}
  ~TRegistryDatabase() { sqlite3_close_v2(db_); }

  const QString& Path() const { return path_; }

  // True when the database exists and holds our tables. A missing file is
  // an empty registry, not an error.
  bool Readable() {
    if (!db_) {
      const QFileInfo info(path_);
      if (!info.exists()) return false;
      if (!info.isFile())
        throw ERegistryException(
            QStringLiteral("A base de dados do registo não é um ficheiro: %1").arg(path_));
      Connect(mayWrite_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
    }
    return schema_;
  }

  // True when changes can be made; creates the file, its folder and the
  // tables when missing. False when this process may not or cannot write.
  bool Writable() {
    if (!mayWrite_) return false;
    if (!db_) {
      const QFileInfo info(path_);
      if (info.exists() && !info.isFile())
        throw ERegistryException(
            QStringLiteral("A base de dados do registo não é um ficheiro: %1").arg(path_));
      if (!info.exists() && !QDir().mkpath(info.absolutePath())) return false;
      if (!Connect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    }
    if (!writable_) return false;
    if (!schema_) CreateSchema();
    return true;
  }

  sqlite3* Handle() const { return db_; }

  [[noreturn]] void Fail(int rc, const QString& context) const {
    const QString detail =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
      case SQLITE_CORRUPT:
      case SQLITE_NOTADB:
        throw ERegistryException(
            QStringLiteral("A base de dados do registo está danificada: %1 (%2)").arg(path_, detail));
      case SQLITE_READONLY:
      case SQLITE_PERM:
      case SQLITE_AUTH:
      case SQLITE_CANTOPEN:
        throw ERegistryException(QStringLiteral("Acesso negado: %1 (%2: %3)").arg(context, path_, detail));
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        throw ERegistryException(
            QStringLiteral("O registo está ocupado por outro programa: %1 (%2)").arg(path_, detail));
      default:
        throw ERegistryException(
            QStringLiteral("Erro na base de dados do registo %1: %2 (%3)").arg(path_, detail, context));
    }
  }

  void Exec(const char* sql, const QString& context) {
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc, context);
  }

 private:
  // Opens the file and checks that it is a sound registry database. Returns
  // false only when the file could not be created.
  bool Connect(int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path_).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      const QString detail = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
      sqlite3_close_v2(db);
      if ((flags & SQLITE_OPEN_CREATE) && (rc & 0xff) == SQLITE_CANTOPEN) return false;
      throw ERegistryException(
          QStringLiteral("Não foi possível abrir a base de dados do registo %1 (%2)").arg(path_, detail));
    }
    db_ = db;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    writable_ = (flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(db_, "main") == 0;
    try {
      Exec("PRAGMA foreign_keys = ON", QStringLiteral("abrir"));
      Exec("BEGIN", QStringLiteral("abrir"));
      schema_ = Inspect();
      Exec("COMMIT", QStringLiteral("abrir"));
    } catch (...) {
      // Leave nothing half-open: the next use fails the same way.
      sqlite3_close_v2(db_);
      db_ = nullptr;
      writable_ = schema_ = false;
      throw;
    }
    return true;
  }

  std::int64_t PragmaNumber(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) Fail(rc, QStringLiteral("abrir"));
    rc = sqlite3_step(stmt);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(rc, QStringLiteral("abrir"));
    return value;
  }

  // Inside a read transaction: true when our tables are there, false for a
  // new, empty database. (SQLite itself reports a cut-off file as corrupt
  // when it reads the first page.)
  bool Inspect() {
    const std::int64_t tables = PragmaNumber("SELECT count(*) FROM sqlite_master");
    const std::int64_t application = PragmaNumber("PRAGMA application_id");
    const std::int64_t version = PragmaNumber("PRAGMA user_version");
    if (application == 0 && version == 0 && tables == 0) return false;
    if (application != kApplicationId)
      throw ERegistryException(
          QStringLiteral("O ficheiro não é uma base de dados do registo: %1").arg(path_));
    if (version != kSchemaVersion)
      throw ERegistryException(
          QStringLiteral("Versão desconhecida da base de dados do registo: %1 (versão %2)")
              .arg(path_)
              .arg(version));
    return true;
  }

  void CreateSchema() {
    const QString context = QStringLiteral("criar o registo");
    Exec("BEGIN IMMEDIATE", context);
    try {
      // Another process may have done it meanwhile.
      if (!Inspect()) {
        Exec(kSchema, context);
        const QString roots = QStringLiteral(
                                  "INSERT INTO keys(id, parent, name, folded) VALUES "
                                  "(%1, NULL, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),"
                                  "(%2, NULL, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),"
                                  "(%3, NULL, 'HKEY_CURRENT_USER', 'hkey_current_user'),"
                                  "(%4, NULL, 'HKEY_USERS', 'hkey_users'),"
                                  "(%5, NULL, 'HKEY_CURRENT_CONFIG', 'hkey_current_config');")
                                  .arg(RootId(HKEY_LOCAL_MACHINE))
                                  .arg(RootId(HKEY_CLASSES_ROOT))
                                  .arg(RootId(HKEY_CURRENT_USER))
                                  .arg(RootId(HKEY_USERS))
                                  .arg(RootId(HKEY_CURRENT_CONFIG));
        Exec(roots.toUtf8().constData(), context);
        Exec(QStringLiteral("PRAGMA application_id = %1; PRAGMA user_version = %2;")
                 .arg(kApplicationId)
                 .arg(kSchemaVersion)
                 .toUtf8()
                 .constData(),
             context);
      }
      Exec("COMMIT", context);
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    schema_ = true;
  }

  QString path_;
  bool mayWrite_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool schema_ = false;
};

namespace {

// A prepared statement; every failure becomes an ERegistryException.
class Statement {
 public:
  Statement(TRegistryDatabase& db, const char* sql, QString context) : db_(db), context_(std::move(context)) {
    const int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr);
    if (rc != SQLITE_OK) db_.Fail(rc, context_);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  Statement& Bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindBlob(int index, const QByteArray& data) {
    Check(sqlite3_bind_blob(stmt_, index, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& BindText(int index, const QByteArray& utf8) {
    Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db_.Fail(rc, context_);
  }
  // Like Step for statements that return no rows, but hands a constraint
  // failure back instead of raising it.
  int Run() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW || (rc & 0xff) == SQLITE_CONSTRAINT) return rc;
    db_.Fail(rc, context_);
  }

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  QString Text(int column) const {
    const void* text = sqlite3_column_text(stmt_, column);
    return FromUtf8(text, sqlite3_column_bytes(stmt_, column));
  }
  int Type(int column) const { return sqlite3_column_type(stmt_, column); }
  QByteArray Bytes(int column) const {
    const void* blob = sqlite3_column_blob(stmt_, column);
    return QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(stmt_, column));
  }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) db_.Fail(rc, context_);
  }

  TRegistryDatabase& db_;
  QString context_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction taken up front, so that two writers queue on the busy
// timeout instead of failing on a lock upgrade. Rolled back unless committed.
class WriteTransaction {
 public:
  WriteTransaction(TRegistryDatabase& db, const QString& context) : db_(db), context_(context) {
    sqlite3_busy_timeout(db_.Handle(), kWriteBusyTimeoutMs);
    try {
      db_.Exec("BEGIN IMMEDIATE", context_);
    } catch (...) {
      sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
      throw;
    }
  }
  ~WriteTransaction() {
    if (!done_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
  }
  void Commit() {
    db_.Exec("COMMIT", context_);
    done_ = true;
  }

 private:
  TRegistryDatabase& db_;
  QString context_;
  bool done_ = false;
};

QStringList SplitPath(const QString& path) { return path.split(u'\\', Qt::SkipEmptyParts); }

// Walks from base along names; 0 when a key is missing and create is off.
// Fills the names as stored.
std::int64_t Resolve(TRegistryDatabase& db, std::int64_t base, const QStringList& names, bool create,
                     QStringList* stored) {
  const QString context = QStringLiteral("abrir a chave");
  std::int64_t id = base;
  for (const QString& name : names) {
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
    if ((insert.Run() & 0xff) == SQLITE_CONSTRAINT)
      throw ERegistryException(
          QStringLiteral("A chave foi apagada por outro programa: %1").arg(names.join(u'\\')));
    id = sqlite3_last_insert_rowid(db.Handle());
    if (stored) stored->append(name);
  }
  return id;
}

}  // namespace

TRegistry::TRegistry(HKEY root) : root_(root) {}

TRegistry::TRegistry(HKEY root, TReadOnly) : root_(root), readOnly_(true) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
  if (root == root_) return;
  CloseKey();
  const bool sameDatabase = (root == HKEY_CURRENT_USER) == (root_ == HKEY_CURRENT_USER);
  if (!sameDatabase) db_.reset();
  root_ = root;
}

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

std::int64_t TRegistry::BaseKey(bool absolute) const {
  return (absolute || currentKey_ == 0) ? RootId(root_) : currentKey_;
}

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
  if (names.isEmpty()) {
    id = base;
  } else {
    if (db.Readable()) id = Resolve(db, base, names, false, &stored);
    if (id == 0 && canCreate) {
      if (!db.Writable()) return false;
      WriteTransaction transaction(db, QStringLiteral("criar a chave"));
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
  if (!db.Readable() || Resolve(db, base, names, false, nullptr) == 0) return false;
  if (!db.Writable())
    throw ERegistryException(QStringLiteral("Acesso negado ao apagar a chave '%1'").arg(path));
  const QString context = QStringLiteral("apagar a chave '%1'").arg(path);
  WriteTransaction transaction(db, context);
  const std::int64_t id = Resolve(db, base, names, false, nullptr);
  if (id == 0) return false;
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
  const bool removed = sqlite3_changes(db.Handle()) > 0;
  transaction.Commit();
  return removed;
}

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
      if (storedKind == REG_DWORD && number >= 0 && number <= 0xFFFFFFFFLL) kind = REG_DWORD;
      break;
    case SQLITE_TEXT:
      data = read.Bytes(1);
      if (storedKind == REG_SZ) kind = REG_SZ;
      break;
    case SQLITE_BLOB:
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

void TRegistry::WriteInteger(const QString& name, std::int32_t value) {
  WriteValue(name, REG_DWORD, QByteArray(), false, static_cast<std::uint32_t>(value));
}

std::int32_t TRegistry::ReadInteger(const QString& name) {
  TRegValueKind kind = REG_NONE;
  QByteArray data;
  std::int64_t number = 0;
  if (!ReadValue(name, kind, data, number) || kind != REG_DWORD)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

void TRegistry::WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }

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

void TRegistry::WriteCurrency(const QString& name, TCurrency value) {
  QByteArray bytes(8, '\0');
  qToLittleEndian<std::int64_t>(value.Scaled, bytes.data());
  WriteBinaryData(name, bytes);
}

TCurrency TRegistry::ReadCurrency(const QString& name) {
  const QByteArray bytes = ReadBinaryData(name);
  if (bytes.size() != 8)
    throw ERegistryException(QStringLiteral("Tipo de dados inválido para '%1'").arg(name));
  return TCurrency::FromScaled(qFromLittleEndian<std::int64_t>(bytes.constData()));
}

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
