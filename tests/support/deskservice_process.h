// SPDX-License-Identifier: MIT
// Runs the demo service (tools/deskservice) for one test and stops it again.
//
//   DeskServiceProcess service({"--serial", "SN1", "--fault", "upload-fail-from=3"});
//   QVERIFY2(service.started(), qPrintable(service.errorText()));
//   config.WriteConfigValue("System", "AttendanceUrl", service.url("/attendance"));
//   ... run the code under test ...
//   QCOMPARE(service.records(), QStringList({"15|2014|3|7|8|5|9"}));
//   QCOMPARE(service.requestTargets().size(), 2);
//
// The constructor starts the program on a free loopback port and returns once
// it has printed its ready line (no sleeps); the destructor stops it. Every
// option of tools/deskservice/README.md may be passed; a request log in a
// temporary directory is always added (do not pass --request-log).
// Works without a running event loop (blocking waits on the process and on
// a socket of its own).
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class DeskServiceProcess {
 public:
  explicit DeskServiceProcess(const QStringList& arguments = {});
  ~DeskServiceProcess();
  DeskServiceProcess(const DeskServiceProcess&) = delete;
  DeskServiceProcess& operator=(const DeskServiceProcess&) = delete;

  // False when the program did not start or print its ready line.
  bool started() const { return started_; }
  QString errorText() const { return error_; }

  // "http://127.0.0.1:PORT" (https with --tls-cert), without a trailing '/'.
  QString baseUrl() const { return baseUrl_; }
  // baseUrl() followed by `pathAndQuery` ("/attendance").
  QString url(const QString& pathAndQuery) const { return baseUrl_ + pathAndQuery; }

  // Every stored record's raw text, in the order stored (GET /records).
  QStringList records() const;
  // Every request target the service received, byte for byte, in order
  // (the inspection routes /records and /requests are not logged).
  QList<QByteArray> requestTargets() const;

  // The program this helper starts.
  static QString programPath();

 private:
  QByteArray fetch(const QByteArray& target) const;

  QTemporaryDir directory_;
  QProcess process_;
  QString baseUrl_;
  QString error_;
  bool started_ = false;
};
