#include "desk/config_location.h"

#include "desk/config.h"

#include <QDir>
#include <QFileInfo>

namespace desk {

namespace {

constexpr auto kProgramFolder = "memberdesk";

bool Usable(const QString& path) { return !path.isEmpty() && QDir::isAbsolutePath(path); }

}  // namespace

QString ChooseConfigDirectory(const QString& exeDir, const ExecutableFolder& folder, const UserFolders& user) {
  if (folder.holdsConfig || folder.writable) return exeDir;
  QString configHome;
  if (Usable(user.xdgConfigHome)) {
    configHome = user.xdgConfigHome;
  } else if (Usable(user.home)) {
    configHome = QDir(user.home).filePath(QStringLiteral(".config"));
  } else {
    return exeDir;
  }
  return QDir::cleanPath(QDir(configHome).filePath(QString::fromLatin1(kProgramFolder)));
}

QString FindConfigDirectory(const QString& exeDir) {
  ExecutableFolder folder;
  folder.holdsConfig = QFileInfo::exists(ConfigStore(exeDir).filePath());
  folder.writable = !folder.holdsConfig && DirectoryTakesWrites(exeDir);
  const UserFolders user{qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME")};
  const QString chosen = ChooseConfigDirectory(exeDir, folder, user);
  if (chosen != exeDir && !QFileInfo::exists(chosen)) {
    QDir().mkpath(QFileInfo(chosen).path());
    QDir().mkdir(chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  return chosen;
}

}  // namespace desk
