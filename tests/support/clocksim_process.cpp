#include "clocksim_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

namespace {

const QString kTcpReady = QStringLiteral("clocksim listening on 127.0.0.1:");
const QString kSerialReady = QStringLiteral("clocksim serial on ");

}  // namespace

ClocksimProcess::ClocksimProcess(const QStringList& arguments, Link link, int readyTimeoutMs) {
  start(arguments, link, readyTimeoutMs);
}

ClocksimProcess::ClocksimProcess(const Holding& initial, const QStringList& arguments, Link link, int readyTimeoutMs) {
  std::string error;
  if (!directory_.isValid() || !clocksim::SaveState(statePath().toStdString(), initial.state, &error)) {
    error_ = QStringLiteral("cannot write the initial state: ") + QString::fromStdString(error);
    return;
  }
  start(arguments, link, readyTimeoutMs);
}

void ClocksimProcess::start(const QStringList& arguments, Link link, int readyTimeoutMs) {
  if (!directory_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  QStringList all{QStringLiteral("--state"), statePath(), QStringLiteral("--journal"), journalPath()};
  if (link == Link::Tcp) {
    all << QStringLiteral("--port") << QStringLiteral("0");
  } else {
    all << QStringLiteral("--serial");
  }
  all << arguments;
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.start(QStringLiteral(CLOCKSIM_PROGRAM), all);
  if (!process_.waitForStarted(readyTimeoutMs)) {
    error_ = QStringLiteral("clocksim did not start: ") + process_.errorString();
    return;
  }
  const QDeadlineTimer deadline(readyTimeoutMs);
  while (!process_.canReadLine()) {
    if (process_.state() != QProcess::Running || deadline.hasExpired()) {
      error_ = QStringLiteral("clocksim gave no ready line: ") + QString::fromUtf8(process_.readAllStandardError());
      stop();
      return;
    }
    process_.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
  }
  const QString line = QString::fromUtf8(process_.readLine()).trimmed();
  if (line.startsWith(kTcpReady)) {
    bool ok = false;
    port_ = line.mid(kTcpReady.size()).toInt(&ok);
    ready_ = ok && port_ > 0;
  } else if (line.startsWith(kSerialReady)) {
    serialPath_ = line.mid(kSerialReady.size());
    ready_ = !serialPath_.isEmpty();
  }
  if (!ready_) {
    error_ = QStringLiteral("unexpected ready line: ") + line;
    stop();
  }
}

ClocksimProcess::~ClocksimProcess() { stop(); }

QString ClocksimProcess::statePath() const { return directory_.filePath(QStringLiteral("clock.state")); }

QString ClocksimProcess::journalPath() const { return directory_.filePath(QStringLiteral("journal.txt")); }

std::optional<clocksim::ClockState> ClocksimProcess::state() const {
  return clocksim::LoadState(statePath().toStdString());
}

QStringList ClocksimProcess::journal() const {
  QFile file(journalPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ClocksimProcess::waitForJournalLine(const QString& line, int timeoutMs) const {
  const QDeadlineTimer deadline(timeoutMs);
  while (!journal().contains(line)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

void ClocksimProcess::stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

}  // namespace testsupport
