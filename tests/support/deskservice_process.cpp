// SPDX-License-Identifier: MIT
#include "deskservice_process.h"

#include "ready_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace {

// The first limit is how long the program may take to print its ready line; the second applies to
// each wait in fetch() (connecting and the read loop).
constexpr int kStartLimitMs = 20000;
constexpr int kFetchLimitMs = 10000;
const QString kReadyPrefix = QStringLiteral("deskservice listening on ");

}  // namespace

QString DeskServiceProcess::programPath() { return QStringLiteral(DESKSERVICE_PROGRAM); }

DeskServiceProcess::DeskServiceProcess(const QStringList& arguments) {
  if (!directory_.isValid()) {
    error_ = QStringLiteral("no temporary directory");
    return;
  }
  QStringList all = arguments;
  // The request log is added after the caller's options and lives in this object's temporary
  // directory.
  all << QStringLiteral("--request-log") << directory_.filePath(QStringLiteral("requests.log"));
  // stderr is passed through to the test's output, while stdout stays readable for the ready line.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const std::optional<QString> line =
      standin::StartUntilReadyLine(process_, programPath(), all, kStartLimitMs, &error_);
  if (!line) return;
  if (!line->startsWith(kReadyPrefix)) {
    error_ = QStringLiteral("unexpected first line: %1").arg(*line);
    standin::StopProcess(process_);
    return;
  }
  baseUrl_ = line->mid(kReadyPrefix.size());
  started_ = true;
}

DeskServiceProcess::~DeskServiceProcess() { standin::StopProcess(process_); }

QByteArray DeskServiceProcess::fetch(const QByteArray& target) const {
  if (!started_) return {};
  const QUrl url(baseUrl_);
  // The scheme decides whether the socket connects with TLS or as plain TCP.
  const bool tls = url.scheme() == u"https";
  QSslSocket socket;
  if (tls) {
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);  // our own test service
    socket.connectToHostEncrypted(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForEncrypted(kFetchLimitMs)) return {};
  } else {
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    if (!socket.waitForConnected(kFetchLimitMs)) return {};
  }
  // "Connection: close" makes the server end the connection after its reply, and that close is how
  // the loop below knows the reply is complete.
  socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray reply;
  const QDeadlineTimer deadline(kFetchLimitMs);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    // The wait is at least 1 ms, so a deadline that has just run out never passes 0.
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    reply += socket.readAll();
  }
  // Picks up bytes that arrived together with the close.
  reply += socket.readAll();
  const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
  // Only the body after the first blank line is returned; a reply with no blank line (for example
  // after a timeout) gives an empty result.
  return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

QStringList DeskServiceProcess::records() const {
  QStringList result;
  // Each non-empty line of the body is one record; an empty body gives an empty list.
  for (const QByteArray& line : fetch("/records").split('\n')) {
    if (!line.isEmpty()) result.append(QString::fromUtf8(line));
  }
  return result;
}

QList<QByteArray> DeskServiceProcess::requestTargets() const {
  QFile log(directory_.filePath(QStringLiteral("requests.log")));
  if (!log.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> result = log.readAll().split('\n');
  // Only the piece after the trailing newline is dropped, so empty targets earlier in the log are
  // kept.
  if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  return result;
}
