// SPDX-License-Identifier: MIT
#include "desk/config_location.h"

#include "desk/config.h"

#include <QDir>
#include <QFileInfo>

namespace desk {

namespace {

constexpr auto kProgramFolder = "memberdesk";

bool Usable(const QString& path) { return !path.isEmpty() && QDir::isAbsolutePath(path); }

// The program's folder under an XDG base folder: the variable's path, or
// `underHome` in HOME when the variable is unset, empty or relative (a
// relative path there is ignored, as the XDG base directory rules say);
// empty when neither is usable.
QString ProgramFolder(const QString& xdgVariable, const QString& home, const char* underHome) {
  QString base;
  if (Usable(xdgVariable)) {
    base = xdgVariable;
  } else if (Usable(home)) {
    base = QDir(home).filePath(QString::fromLatin1(underHome));
  } else {
    return {};
  }
  return QDir::cleanPath(QDir(base).filePath(QString::fromLatin1(kProgramFolder)));
}

UserFolders UsersFolders() {
  return {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("HOME"),
          qEnvironmentVariable("XDG_STATE_HOME")};
}

}  // namespace

QString ChooseConfigDirectory(const QString& exeDir, const ExecutableFolder& folder, const UserFolders& user) {
  if (folder.holdsConfig || folder.writable) return exeDir;
  const QString chosen = ProgramFolder(user.xdgConfigHome, user.home, ".config");
  return chosen.isEmpty() ? exeDir : chosen;
}

QString FindConfigDirectory(const QString& exeDir) {
  ExecutableFolder folder;
  folder.holdsConfig = QFileInfo::exists(ConfigStore(exeDir).filePath());
  folder.writable = !folder.holdsConfig && DirectoryTakesWrites(exeDir);
  const UserFolders user = UsersFolders();
  const QString chosen = ChooseConfigDirectory(exeDir, folder, user);
  if (chosen != exeDir) MakeOwnersFolder(chosen);
  return chosen;
}

bool MakeOwnersFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) return true;
  QDir().mkpath(QFileInfo(folder).path());
  return QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString ChooseLogDirectory(const QString& exeDir, const QString& configDir, bool exeDirTakesWrites,
                           const UserFolders& user) {
  if (QDir(configDir) == QDir(exeDir) && exeDirTakesWrites) return exeDir;
  return ProgramFolder(user.xdgStateHome, user.home, ".local/state");
}

QString FindLogDirectory(const QString& exeDir, const QString& configDir) {
  const bool portable = QDir(configDir) == QDir(exeDir);
  return ChooseLogDirectory(exeDir, configDir, portable && DirectoryTakesWrites(exeDir), UsersFolders());
}

}  // namespace desk
