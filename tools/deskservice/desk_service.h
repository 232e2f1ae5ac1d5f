// SPDX-License-Identifier: MIT
// What the demo service answers: the probe, the web application's pages, the
// login check and the record upload, with faults that can be switched on by
// name to stand in for a misbehaving service.
#pragma once

#include "http_server.h"
#include "record_store.h"

#include <QFile>
#include <QSet>
#include <QStringList>

#include <optional>

namespace deskservice {

struct Faults {
  bool probeZero = false;
  std::optional<QByteArray> loginAnswer;  // login=TEXT
  bool loginNewline = false;
  bool uploadNewline = false;
  int uploadFailFrom = 0;  // 0: off; K: from the K-th upload request on
  int uploadOtherFrom = 0;
  int uploadDropFrom = 0;
  int uploadSilentFrom = 0;
  int uploadStatusFrom = 0;
  int uploadStatus = 500;
  QMap<int, QByteArray> uploadAnswers;  // upload-answer=K,TEXT
  int slowMs = 0;

  // Takes "NAME" or "NAME=ARG"; false with `error` set for anything unknown.
  bool add(const QString& fault, QString& error);
};

struct Options {
  quint16 port = 0;
  QString database = QStringLiteral(":memory:");
  QString company = QStringLiteral("演示公司");
  QString userName = QStringLiteral("demo");
  QString passwordDigest;  // MD5 of the password's GBK bytes; default that of "demo"
  QStringList serials;     // empty: every serial number accepted
  QString requestLog;
  QList<QPair<QString, QString>> seedMembers;
  QByteArray duplicateAnswer = "1";
  Faults faults;
};

// MD5 of the GBK bytes of `password`, 32 lowercase hexadecimal digits.
QString DigestOf(const QString& password);

class DeskService {
 public:
  explicit DeskService(Options options);

  // Opens the database, seeds the members and opens the request log.
  bool start(QString& error);
  Answer handle(const Request& request);

 private:
  Answer route(const Request& request);
  Answer probe() const;
  Answer loginPage(const QString& error) const;
  Answer webLogin(const Request& request);
  Answer memberPage(const Request& request) const;
  Answer checkLogin(const Request& request);
  Answer upload(const Request& request);
  Answer echo(const Request& request) const;
  bool credentialsMatch(const QMap<QString, QString>& parameters) const;
  bool serialAccepted(const QString& serial) const;
  void logTarget(const QByteArray& target);

  Options options_;
  RecordStore store_;
  QFile requestLog_;
  QList<QByteArray> targets_;
  QSet<QByteArray> sessions_;
  int uploads_ = 0;
};

}  // namespace deskservice
