// SPDX-License-Identifier: MIT
#include "clocksim_process.h"

#include "ready_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace testsupport {

namespace {

// Prefixes of the simulator's ready line; start() parses the text after the prefix as the port
// (TCP) or as the pseudo-terminal path (serial).
const QString kTcpReady = QStringLiteral("clocksim listening on 127.0.0.1:");
const QString kSerialReady = QStringLiteral("clocksim serial on ");

}  // namespace

ClocksimProcess::ClocksimProcess(const QStringList& arguments, Link link, int readyTimeoutMs) {
  start(arguments, link, readyTimeoutMs);
}

ClocksimProcess::ClocksimProcess(const Holding& initial, const QStringList& arguments, Link link, int readyTimeoutMs) {
  std::string error;
  // The state is saved before the simulator starts, so it reads it at startup; a failed save
  // leaves ready_ false and no process is started.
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
  // The helper's own options come first and the test's `arguments` are appended after them.
  QStringList all{QStringLiteral("--state"), statePath(), QStringLiteral("--journal"), journalPath()};
  if (link == Link::Tcp) {
    // Port 0 lets the simulator pick a free port, which it then reports in its ready line.
    all << QStringLiteral("--port") << QStringLiteral("0");
  } else {
    all << QStringLiteral("--serial");
  }
  all << arguments;
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  const std::optional<QString> ready =
      standin::StartUntilReadyLine(process_, QStringLiteral(CLOCKSIM_PROGRAM), all, readyTimeoutMs, &error_);
  if (!ready) return;
  const QString& line = *ready;
  if (line.startsWith(kTcpReady)) {
    bool ok = false;
    port_ = line.mid(kTcpReady.size()).toInt(&ok);
    ready_ = ok && port_ > 0;
  } else if (line.startsWith(kSerialReady)) {
    serialPath_ = line.mid(kSerialReady.size());
    ready_ = !serialPath_.isEmpty();
  }
  // A line that matches neither prefix, or that carries an empty or invalid value, stops the
  // process so it does not outlive a failed start.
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
  // SkipEmptyParts drops the empty piece after the final newline; a missing or unreadable journal
  // gives an empty list.
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ClocksimProcess::waitForJournalLine(const QString& line, int timeoutMs) const {
  const QDeadlineTimer deadline(timeoutMs);
  // The whole file is reread every 5 ms, and contains() matches whole lines only, not substrings.
  while (!journal().contains(line)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

void ClocksimProcess::stop() { standin::StopProcess(process_); }

}  // namespace testsupport
