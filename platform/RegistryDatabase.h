#pragma once
// Internal to platform/Registry*.cpp: the SQLite layer under TRegistry. One
// database file, its statements and write transactions; every failure is an
// ERegistryException naming the file.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "platform/Registry.h"

// The row id of a root key.
std::int64_t RootId(HKEY root);
// Names match case-folded.
QString Fold(const QString& name);

// One connection to one database file, opened on first need: for reading
// when the file exists, for writing (creating file and folder) only when a
// change is asked for and allowed.
class TRegistryDatabase {
 public:
  TRegistryDatabase(QString path, bool mayWrite) : path_(std::move(path)), mayWrite_(mayWrite) {}
  ~TRegistryDatabase();
  TRegistryDatabase(const TRegistryDatabase&) = delete;
  TRegistryDatabase& operator=(const TRegistryDatabase&) = delete;

  const QString& Path() const { return path_; }

  // True when the database exists and holds our tables. A missing file is
  // an empty registry, not an error.
  bool Readable();
  // True when changes can be made; creates the file, its folder and the
  // tables when missing. False when this process may not or cannot write.
  bool Writable();

  sqlite3* Handle() const { return db_; }

  // Throws the ERegistryException for SQLite's result code rc.
  [[noreturn]] void Fail(int rc, const QString& context) const;
  void Exec(const char* sql, const QString& context);

 private:
  bool Connect(int flags);
  std::int64_t PragmaNumber(const char* sql);
  bool Inspect();
  void CreateSchema();

  QString path_;
  bool mayWrite_;
  sqlite3* db_ = nullptr;
  bool writable_ = false;
  bool schema_ = false;
};

// A prepared statement; every failure becomes an ERegistryException.
class Statement {
 public:
  Statement(TRegistryDatabase& db, const char* sql, QString context);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, const QString& text);
  Statement& BindBlob(int index, const QByteArray& data);
  Statement& BindText(int index, const QByteArray& utf8);

  // True while there is a row.
  bool Step();
  // Like Step for statements that return no rows, but hands a constraint
  // failure back instead of raising it.
  int Run();

  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  QString Text(int column) const;
  int Type(int column) const { return sqlite3_column_type(stmt_, column); }
  QByteArray Bytes(int column) const;

 private:
  void Check(int rc);

  TRegistryDatabase& db_;
  QString context_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A write transaction taken up front, so that two writers queue on the busy
// timeout instead of failing on a lock upgrade. Rolled back unless committed.
class WriteTransaction {
 public:
  WriteTransaction(TRegistryDatabase& db, const QString& context);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  TRegistryDatabase& db_;
  QString context_;
  bool done_ = false;
};
