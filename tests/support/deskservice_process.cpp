#include "deskservice_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace {

constexpr int kStartLimitMs = 20000;
constexpr int kFetchLimitMs = 10000;
constexpr auto kReadyPrefix = "deskservice listening on ";

}  // namespace

QString DeskServiceProcess::programPath() { return QStringLiteral(DESKSERVICE_PROGRAM); }

DeskServiceProcess::DeskServiceProcess(const QStringList& arguments) {
  if (!directory_.isValid()) {
    error_ = QStringLiteral("no temporary directory");
    return;
  }
  QStringList all = arguments;
  all << QStringLiteral("--request-log") << directory_.filePath(QStringLiteral("requests.log"));
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(programPath(), all);
  if (!process_.waitForStarted(kStartLimitMs)) {
    error_ = QStringLiteral("cannot start %1: %2").arg(programPath(), process_.errorString());
    return;
  }
  const QDeadlineTimer deadline(kStartLimitMs);
  while (!process_.canReadLine()) {
    if (process_.state() != QProcess::Running || deadline.hasExpired() ||
        !process_.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)))) {
      error_ = QStringLiteral("deskservice did not report ready (%1)").arg(process_.errorString());
      return;
    }
  }
  const QByteArray line = process_.readLine().trimmed();
  if (!line.startsWith(kReadyPrefix)) {
    error_ = QStringLiteral("unexpected first line: %1").arg(QString::fromUtf8(line));
    return;
  }
  baseUrl_ = QString::fromUtf8(line.mid(qsizetype(qstrlen(kReadyPrefix))));
  started_ = true;
}

DeskServiceProcess::~DeskServiceProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QByteArray DeskServiceProcess::fetch(const QByteArray& target) const {
  if (!started_) return {};
  const QUrl url(baseUrl_);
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
  socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray reply;
  const QDeadlineTimer deadline(kFetchLimitMs);
  while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
    reply += socket.readAll();
  }
  reply += socket.readAll();
  const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
  return bodyStart < 0 ? QByteArray() : reply.mid(bodyStart + 4);
}

QStringList DeskServiceProcess::records() const {
  QStringList result;
  for (const QByteArray& line : fetch("/records").split('\n')) {
    if (!line.isEmpty()) result.append(QString::fromUtf8(line));
  }
  return result;
}

QList<QByteArray> DeskServiceProcess::requestTargets() const {
  QFile log(directory_.filePath(QStringLiteral("requests.log")));
  if (!log.open(QIODevice::ReadOnly)) return {};
  QList<QByteArray> result = log.readAll().split('\n');
  if (!result.isEmpty() && result.last().isEmpty()) result.removeLast();
  return result;
}
