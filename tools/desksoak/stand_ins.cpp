// SPDX-License-Identifier: MIT
#include "stand_ins.h"

#include "clock_state.h"
#include "ready_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <csignal>

namespace desksoak {

namespace {

constexpr int kReadyTimeoutMs = 30000;
const QString kReaderReady = QStringLiteral("tagsim: serial reader on ");
const QString kServiceReady = QStringLiteral("deskservice listening on ");
const QString kCableOut = QStringLiteral("tagsim: the cable comes out");
const QString kClockReady = QStringLiteral("clocksim listening on 127.0.0.1:");

// True only when the child is running and kill accepts the signal; a child that has ended is not
// signalled.
bool Signal(const QProcess& process, int number) {
  return process.state() == QProcess::Running && ::kill(static_cast<pid_t>(process.processId()), number) == 0;
}

}  // namespace

StandIns::StandIns(const QString& workDir) : workDir_(workDir) {
  // Each child's error output goes straight to ours, while its standard output stays readable for
  // the ready line and the reader's later lines.
  for (QProcess* process : {&reader_, &service_, &clock_})
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

StandIns::~StandIns() {
  // Stops each child in turn; each may take up to 10 s when it ignores the request to end.
  for (QProcess* process : {&reader_, &service_, &clock_}) standin::StopProcess(*process);
}

QString StandIns::readerLink() const { return QDir(workDir_).filePath(QStringLiteral("reader")); }

bool StandIns::start(QString* error) {
  const auto ready = [&](QProcess& process, const char* program, const QStringList& arguments, const QString& head) {
    const auto line =
        standin::StartUntilReadyLine(process, QString::fromUtf8(program), arguments, kReadyTimeoutMs, error);
    if (line && !line->startsWith(head)) *error = QStringLiteral("unexpected ready line: ") + *line;
    return line && line->startsWith(head) ? line->mid(head.size()) : QString();
  };
  // The rest of the reader's ready line is only checked to be non-empty, then dropped.
  if (ready(reader_, TAGSIM_PROGRAM, {QStringLiteral("--demo-card"), QStringLiteral("--link"), readerLink()},
            kReaderReady)
          .isEmpty()) {
    return false;
  }
  serviceUrl_ = ready(service_, DESKSERVICE_PROGRAM, {}, kServiceReady);
  if (serviceUrl_.isEmpty()) return false;
  // Must be the same file clockRecords loads, or punch would never see a new record.
  const QString statePath = QDir(workDir_).filePath(QStringLiteral("clock.state"));
  // An empty or non-numeric remainder converts to 0, which makes start return false.
  clockPort_ = ready(clock_, CLOCKSIM_PROGRAM,
                     {QStringLiteral("--seed-demo"), QStringLiteral("--port"), QStringLiteral("0"),
                      QStringLiteral("--state"), statePath},
                     kClockReady)
                   .toInt();
  return clockPort_ > 0;
}

bool StandIns::pullReaderCable(int timeoutMs) {
  return Signal(reader_, SIGUSR1) && nextReaderLine(timeoutMs).startsWith(kCableOut);
}

bool StandIns::waitForNewReaderTerminal(int timeoutMs) { return nextReaderLine(timeoutMs).startsWith(kReaderReady); }

// Reads on from where StartUntilReadyLine stopped. Returns empty when the reader has ended or the
// deadline passes before a whole line is buffered.
QString StandIns::nextReaderLine(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!reader_.canReadLine()) {
    if (deadline.hasExpired() || reader_.state() != QProcess::Running) return {};
    // Clamped to at least 1 ms so an expired remaining time never reaches waitForReadyRead as 0 or
    // a negative value.
    reader_.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  }
  return QString::fromUtf8(reader_.readLine()).trimmed();
}

bool StandIns::punch(int timeoutMs) {
  // Counted before signalling, so only a record added after the signal ends the wait.
  const std::size_t before = clockRecords().size();
  if (!Signal(clock_, SIGUSR1)) return false;
  const QDeadlineTimer deadline(timeoutMs);
  while (clockRecords().size() <= before) {
    if (deadline.hasExpired()) return false;
    // Polls the state file every 5 ms; a file that cannot be loaded counts as no records.
    QThread::msleep(5);
  }
  return true;
}

std::vector<std::pair<QString, qint64>> StandIns::processes() const {
  return {{QStringLiteral("tagsim"), reader_.processId()},
          {QStringLiteral("deskservice"), service_.processId()},
          {QStringLiteral("clocksim"), clock_.processId()}};
}

std::vector<clocksim::AttendanceRecord> StandIns::clockRecords() const {
  const auto state = clocksim::LoadState(QDir(workDir_).filePath(QStringLiteral("clock.state")).toStdString());
  return state ? state->records : std::vector<clocksim::AttendanceRecord>{};
}

}  // namespace desksoak
