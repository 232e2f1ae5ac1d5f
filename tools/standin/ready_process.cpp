// SPDX-License-Identifier: MIT
#include "ready_process.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <algorithm>

namespace standin {

std::optional<QString> StartUntilReadyLine(QProcess& process, const QString& program, const QStringList& arguments,
                                           int timeoutMs, QString* error) {
  const QString name = QFileInfo(program).fileName();
  process.start(program, arguments);
  // The first line then gets a fresh deadline of the same length.
  if (!process.waitForStarted(timeoutMs)) {
    *error = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
    return std::nullopt;
  }
  const QDeadlineTimer deadline(timeoutMs);
  while (!process.canReadLine()) {
    if (process.state() != QProcess::Running || deadline.hasExpired()) {
      *error = QStringLiteral("%1 gave no ready line").arg(name);
      // Under merged or forwarded channels the error output is not readable here, so the message
      // carries only the name.
      if (process.processChannelMode() == QProcess::SeparateChannels) {
        *error += QStringLiteral(": ") + QString::fromUtf8(process.readAllStandardError());
      }
      // Stopped so a failed start leaves no child running.
      StopProcess(process);
      return std::nullopt;
    }
    process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  }
  // Only the first line is taken; anything printed after it stays buffered for the caller.
  return QString::fromUtf8(process.readLine()).trimmed();
}

void StopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  // On Unix terminate sends SIGTERM; kill follows only after 5 s, so this can block up to 10 s.
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(5000);
  }
}

}  // namespace standin
