#include "platform/RegistryDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

QString FromUtf8(const void* text, int bytes) {
  return QString::fromUtf8(static_cast<const char*>(text), bytes);
}

}  // namespace

std::int64_t RootId(HKEY root) { return static_cast<std::int64_t>(root) + 1; }

QString Fold(const QString& name) { return name.toCaseFolded(); }

TRegistryDatabase::~TRegistryDatabase() { sqlite3_close_v2(db_); }

// True when the database exists and holds our tables. A missing file is
// an empty registry, not an error.
bool TRegistryDatabase::Readable() {
  if (!db_) {
    const QFileInfo info(path_);
    if (!info.exists()) return false;
    if (!info.isFile())
      throw ERegistryException(QStringLiteral("A base de dados do registo não é um ficheiro: %1").arg(path_));
    Connect(mayWrite_ ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  }
  return schema_;
}

// True when changes can be made; creates the file, its folder and the
// tables when missing. False when this process may not or cannot write.
bool TRegistryDatabase::Writable() {
  if (!mayWrite_) return false;
  if (!db_) {
    const QFileInfo info(path_);
    if (info.exists() && !info.isFile())
      throw ERegistryException(QStringLiteral("A base de dados do registo não é um ficheiro: %1").arg(path_));
    if (!info.exists() && !QDir().mkpath(info.absolutePath())) return false;
    if (!Connect(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
  }
  if (!writable_) return false;
  if (!schema_) CreateSchema();
  return true;
}

void TRegistryDatabase::Fail(int rc, const QString& context) const {
  const QString detail = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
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

void TRegistryDatabase::Exec(const char* sql, const QString& context) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, context);
}

// Opens the file and checks that it is a sound registry database. Returns
// false only when the file could not be created.
bool TRegistryDatabase::Connect(int flags) {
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

std::int64_t TRegistryDatabase::PragmaNumber(const char* sql) {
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
bool TRegistryDatabase::Inspect() {
  const std::int64_t tables = PragmaNumber("SELECT count(*) FROM sqlite_master");
  const std::int64_t application = PragmaNumber("PRAGMA application_id");
  const std::int64_t version = PragmaNumber("PRAGMA user_version");
  if (application == 0 && version == 0 && tables == 0) return false;
  if (application != kApplicationId)
    throw ERegistryException(QStringLiteral("O ficheiro não é uma base de dados do registo: %1").arg(path_));
  if (version != kSchemaVersion)
    throw ERegistryException(QStringLiteral("Versão desconhecida da base de dados do registo: %1 (versão %2)")
                                 .arg(path_)
                                 .arg(version));
  return true;
}

void TRegistryDatabase::CreateSchema() {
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

Statement::Statement(TRegistryDatabase& db, const char* sql, QString context)
    : db_(db), context_(std::move(context)) {
  const int rc = sqlite3_prepare_v2(db.Handle(), sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) db_.Fail(rc, context_);
}

Statement& Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::Bind(int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindBlob(int index, const QByteArray& data) {
  Check(sqlite3_bind_blob(stmt_, index, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::BindText(int index, const QByteArray& utf8) {
  Check(sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
  return *this;
}

// True while there is a row.
bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.Fail(rc, context_);
}

// Like Step for statements that return no rows, but hands a constraint
// failure back instead of raising it.
int Statement::Run() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW || (rc & 0xff) == SQLITE_CONSTRAINT) return rc;
  db_.Fail(rc, context_);
}

QString Statement::Text(int column) const {
  const void* text = sqlite3_column_text(stmt_, column);
  return FromUtf8(text, sqlite3_column_bytes(stmt_, column));
}

QByteArray Statement::Bytes(int column) const {
  const void* blob = sqlite3_column_blob(stmt_, column);
  return QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(stmt_, column));
}

void Statement::Check(int rc) {
  if (rc != SQLITE_OK) db_.Fail(rc, context_);
}

WriteTransaction::WriteTransaction(TRegistryDatabase& db, const QString& context)
    : db_(db), context_(context) {
  sqlite3_busy_timeout(db_.Handle(), kWriteBusyTimeoutMs);
  try {
    db_.Exec("BEGIN IMMEDIATE", context_);
  } catch (...) {
    sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
    throw;
  }
}

WriteTransaction::~WriteTransaction() {
  if (!done_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db_.Handle(), kBusyTimeoutMs);
}

void WriteTransaction::Commit() {
  db_.Exec("COMMIT", context_);
  done_ = true;
}
