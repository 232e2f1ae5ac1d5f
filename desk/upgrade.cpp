// SPDX-License-Identifier: MIT
#include "desk/upgrade.h"

#include "desk/log.h"
#include "desk/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace desk {

// The updater sits beside the executable, with the .exe suffix only on Windows.
QString UpdaterPath(const QString& exeDir) {
#ifdef Q_OS_WIN
  return QDir(exeDir).filePath(QStringLiteral("Update.exe"));
#else
  return QDir(exeDir).filePath(QStringLiteral("Update"));
#endif
}

QString MissingUpdaterMessage(const QString& exeDir) {
  return QStringLiteral("未找到升级程序 %1，请联系管理员。").arg(QFileInfo(UpdaterPath(exeDir)).fileName());
}

bool LaunchUpdater(const QString& exeDir, QObject* owner) {
  const QString path = UpdaterPath(exeDir);
  // Anything but a regular file, such as a missing path or a folder, is logged and reported to the
  // operator.
  if (!QFileInfo(path).isFile()) {
    qCWarning(logProgram).noquote() << "no updater at" << QDir::toNativeSeparators(path);
    showError(owner, MissingUpdaterMessage(exeDir));
    return false;
  }
  // Started with no arguments and not waited for. True means only that the file was found; whether
  // it started is written only to the log.
  const bool started = QProcess::startDetached(path, {});
  qCInfo(logProgram).noquote() << "updater" << QDir::toNativeSeparators(path)
                               << (started ? "started" : "did not start");
  return true;
}

}  // namespace desk
