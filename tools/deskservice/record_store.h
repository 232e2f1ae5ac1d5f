// SPDX-License-Identifier: MIT
// The service's SQLite database: uploaded attendance records and the members
// looked up by card number.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

struct sqlite3;

namespace deskservice {

struct StoredRecord {
  QString company;
  QString userName;
  QString serialNumber;
  qint64 enroll = 0;
  QString time;  // "yyyy-MM-dd HH:mm:ss"
  QString raw;   // the record text as received
};

class RecordStore {
 public:
  enum class AddResult { Added, Duplicate, Error };

  RecordStore() = default;
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // ":memory:" keeps everything in memory.
  bool open(const QString& path);
  QString errorText() const { return error_; }

  AddResult addRecord(const StoredRecord& record);
  QList<StoredRecord> records() const;

  bool putMember(const QString& cardNumber, const QString& name);
  QMap<QString, QString> members() const;

 private:
  bool execute(const char* sql);

  sqlite3* db_ = nullptr;
  QString error_;
};

}  // namespace deskservice
