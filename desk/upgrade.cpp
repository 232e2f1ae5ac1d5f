#include "desk/upgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace desk {

QString UpdaterPath(const QString& exeDir) {
#ifdef Q_OS_WIN
  return QDir(exeDir).filePath(QStringLiteral("Update.exe"));
#else
  return QDir(exeDir).filePath(QStringLiteral("Update"));
#endif
}

bool LaunchUpdater(const QString& exeDir) {
  const QString path = UpdaterPath(exeDir);
  if (!QFileInfo(path).isFile()) return false;
  QProcess::startDetached(path, {});
  return true;
}

}  // namespace desk
