// SPDX-License-Identifier: MIT
#include "record_store.h"

#include <sqlite3.h>

namespace deskservice {

namespace {

// Prepared statement that is finalised on every path.
class Statement {
 public:
  // If preparing fails, sqlite3_prepare_v2 leaves statement_ null, which valid() reports; callers
  // check it before binding or stepping.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  // Finalising a null statement does nothing, so an object whose prepare failed is still destroyed
  // without harm.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return statement_ != nullptr; }
  void bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed as
    // soon as bind returns; indices are 1-based.
    sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, qint64 value) { sqlite3_bind_int64(statement_, index, value); }
  int step() { return sqlite3_step(statement_); }
  QString text(int column) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // The text is fetched before the byte count, the order in which the count matches that text; a
    // NULL column gives a null pointer and zero bytes, so an empty string.
    return QString::fromUtf8(data, sqlite3_column_bytes(statement_, column));
  }
  qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

RecordStore::~RecordStore() { sqlite3_close(db_); }

bool RecordStore::execute(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs each statement in sql in turn, which lets open create both tables in one
  // call; the message it allocates is released with sqlite3_free.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    error_ = QString::fromUtf8(message != nullptr ? message : "sqlite error");
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool RecordStore::open(const QString& path) {
  if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
    error_ = QString::fromUtf8(sqlite3_errmsg(db_));
    return false;
  }
  // IF NOT EXISTS keeps the rows of an existing file; UNIQUE (sn, enroll, time) is what lets
  // addRecord tell a repeated upload from a new record.
  return execute(
      "CREATE TABLE IF NOT EXISTS records ("
      " id INTEGER PRIMARY KEY, company TEXT NOT NULL, username TEXT NOT NULL, sn TEXT NOT NULL,"
      " enroll INTEGER NOT NULL, time TEXT NOT NULL, raw TEXT NOT NULL, UNIQUE (sn, enroll, time));"
      "CREATE TABLE IF NOT EXISTS members (card TEXT PRIMARY KEY, name TEXT NOT NULL);");
}

RecordStore::AddResult RecordStore::addRecord(const StoredRecord& record) {
  Statement insert(db_, "INSERT INTO records (company, username, sn, enroll, time, raw) VALUES (?, ?, ?, ?, ?, ?)");
  if (!insert.valid()) return AddResult::Error;
  insert.bind(1, record.company);
  insert.bind(2, record.userName);
  insert.bind(3, record.serialNumber);
  insert.bind(4, record.enroll);
  insert.bind(5, record.time);
  insert.bind(6, record.raw);
  const int result = insert.step();
  if (result == SQLITE_DONE) return AddResult::Added;
  // A constraint failure, such as a second row with the same sn, enroll and time, counts as
  // Duplicate and leaves error_ as it was.
  if (result == SQLITE_CONSTRAINT) return AddResult::Duplicate;
  error_ = QString::fromUtf8(sqlite3_errmsg(db_));
  return AddResult::Error;
}

QList<StoredRecord> RecordStore::records() const {
  QList<StoredRecord> result;
  Statement select(db_, "SELECT company, username, sn, enroll, time, raw FROM records ORDER BY id");
  while (select.valid() && select.step() == SQLITE_ROW) {
    result.append({select.text(0), select.text(1), select.text(2), select.integer(3), select.text(4), select.text(5)});
  }
  return result;
}

bool RecordStore::putMember(const QString& cardNumber, const QString& name) {
  // OR REPLACE keeps one name per card: storing a card again overwrites its name.
  Statement insert(db_, "INSERT OR REPLACE INTO members (card, name) VALUES (?, ?)");
  if (!insert.valid()) return false;
  insert.bind(1, cardNumber);
  insert.bind(2, name);
  return insert.step() == SQLITE_DONE;
}

QMap<QString, QString> RecordStore::members() const {
  // The map is keyed and sorted by card; a failed prepare gives an empty map, as it does in
  // records().
  QMap<QString, QString> result;
  Statement select(db_, "SELECT card, name FROM members");
  while (select.valid() && select.step() == SQLITE_ROW) result.insert(select.text(0), select.text(1));
  return result;
}

}  // namespace deskservice
