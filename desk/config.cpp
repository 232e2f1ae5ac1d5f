// SPDX-License-Identifier: MIT
#include "desk/config.h"

#include "desk/ini_document.h"
#include "desk/log.h"
#include "desk/text/gbk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

namespace desk {

namespace {

constexpr auto kFileName = "config.ini";

// A write goes to "config.ini.memberdesk-XXXXXX.tmp" beside the file and is
// renamed over it. The name is the store's own, so that a temporary file left
// by a crash can be told apart from anything else beside config.ini (an
// operator's "config.ini.backup", say).
constexpr auto kTemporaryTemplate = "config.ini.memberdesk-XXXXXX.tmp";
const QRegularExpression& TemporaryName() {
  static const QRegularExpression name(
      QRegularExpression::anchoredPattern(QStringLiteral(R"(config\.ini\.memberdesk-[A-Za-z0-9]{6}\.tmp)")));
  return name;
}

// A settings file is a few hundred bytes; anything this large is not ours and
// is neither read into memory nor rewritten.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

[[noreturn]] void ThrowWriteError(const QString& path) {
  const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
  qCWarning(logConfig).noquote() << "could not write" << fullPath;
  throw ConfigWriteError(QStringLiteral("Unable to write to %1").arg(fullPath).toStdString());
}

// The whole file, an empty text when there is none, nullopt when it exists
// but cannot be read.
std::optional<QByteArray> LoadFile(const QString& path) {
  QFile file(path);
  if (!file.exists()) return QByteArray();
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  if (file.size() > kMaxFileSize) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (bytes.size() > kMaxFileSize || file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// While a write holds its temporary file open it holds a lock on it, so that
// another copy of the program, starting and clearing leftovers, keeps its
// hands off. (On Windows a file open in another process cannot be removed in
// the first place.)
void HoldWhileWriting([[maybe_unused]] int handle) {
#ifndef Q_OS_WIN
  flock(handle, LOCK_EX);
#endif
}

bool HeldByAWriter([[maybe_unused]] const QString& path) {
#ifdef Q_OS_WIN
  return false;
#else
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;  // not ours to judge
  return flock(file.handle(), LOCK_EX | LOCK_NB) != 0;
#endif
}

bool SyncToDisk(int handle) {
#ifdef Q_OS_WIN
  return _commit(handle) == 0;
#else
  return fsync(handle) == 0;
#endif
}

std::filesystem::path NativePath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

// The temporary file and the rename keep the old file whole until the new
// one is complete and on disk; a failure at any step removes the temporary
// file again.
void SaveFile(const QString& path, const QByteArray& bytes) {
  // A config.ini that is a symbolic link stays one: its target is written.
  const QFileInfo info(path);
  const QString target = info.isSymLink() ? info.symLinkTarget() : path;
  QTemporaryFile temporary(QFileInfo(target).dir().filePath(QString::fromLatin1(kTemporaryTemplate)));
  temporary.setAutoRemove(true);
  if (!temporary.open()) ThrowWriteError(path);
  HoldWhileWriting(temporary.handle());
  // A short write (disk full, file size limit) is caught here, before the
  // rename could put a truncated file in place of the old one.
  if (temporary.write(bytes) != bytes.size() || !temporary.flush() || !SyncToDisk(temporary.handle())) {
    ThrowWriteError(path);
  }
  // Readable by others as a file the program creates; a replaced file keeps
  // its permissions.
  const QFileDevice::Permissions permissions =
      QFileInfo::exists(target) ? QFile::permissions(target)
                                : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                      QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  temporary.setPermissions(permissions);
#ifdef Q_OS_WIN
  temporary.close();  // Windows renames no file that is open
#endif
  std::error_code error;
  std::filesystem::rename(NativePath(temporary.fileName()), NativePath(target), error);
  if (error) ThrowWriteError(path);
  temporary.setAutoRemove(false);
}

}  // namespace

ConfigStore::ConfigStore(QString directory)
    : directory_(directory.isEmpty() ? QCoreApplication::applicationDirPath() : std::move(directory)) {}

QString ConfigStore::directory() const { return directory_; }

QString ConfigStore::filePath() const { return QDir(directory_).filePath(kFileName); }

QString ConfigStore::ReadConfigValue(const QString& section, const QString& key) const {
  const std::optional<QByteArray> bytes = LoadFile(filePath());
  if (!bytes) return {};
  const std::optional<QString> raw = ini::Document(*bytes).rawValue(section, key);
  return raw ? ini::CleanValue(*raw) : QString();
}

void ConfigStore::WriteConfigValue(const QString& section, const QString& key, const QString& value) const {
  const QString path = filePath();
  const std::optional<QByteArray> bytes = LoadFile(path);
  // Rewriting a file that could not be read would lose its other keys.
  if (!bytes) ThrowWriteError(path);
  ini::Document document(*bytes);
  document.setValue(section, key, value);
  SaveFile(path, document.bytes());
  // The key only: a value may be the password's digest.
  qCInfo(logConfig).noquote() << "wrote" << section + u'/' + key;
}

void ConfigStore::RemoveLeftoverTemporaries() const {
  const QDir folder(directory_);
  const QFileInfoList candidates =
      folder.entryInfoList({QStringLiteral("config.ini.memberdesk-*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& candidate : candidates) {
    if (candidate.isSymLink() || !TemporaryName().match(candidate.fileName()).hasMatch()) continue;
    if (HeldByAWriter(candidate.filePath())) continue;
    QFile::remove(candidate.filePath());
  }
}

void ConfigStore::EnsureConfigFile() const {
  const QString path = filePath();
  if (QFileInfo::exists(path)) return;
  // Built in memory and written once, so the file appears complete or not
  // at all.
  ini::Document document;
  for (const char* key : {"Url", "UpdateUrl", "UserName", "Password", "Company"}) {
    document.setValue(QStringLiteral("System"), QString::fromLatin1(key), QString());
  }
  SaveFile(path, document.bytes());
  qCInfo(logConfig).noquote() << "created" << QDir::toNativeSeparators(path) << "with the five empty System keys";
}

bool DirectoryTakesWrites(const QString& directory) {
  if (directory.isEmpty()) return false;
  QTemporaryFile probe(QDir(directory).filePath(QString::fromLatin1(kTemporaryTemplate)));
  return probe.open();
}

QString PasswordDigest(const QString& typed) {
  return QString::fromLatin1(QCryptographicHash::hash(gbk::Encode(typed), QCryptographicHash::Md5).toHex());
}

QString FormatLastTime(const QDateTime& time) {
  const QDate date = time.date();
  QString text = QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
  const QTime clock = time.time();
  if (clock.hour() != 0 || clock.minute() != 0 || clock.second() != 0) {
    text += QStringLiteral(" %1:%2:%3")
                .arg(clock.hour())
                .arg(clock.minute(), 2, 10, QChar(u'0'))
                .arg(clock.second(), 2, 10, QChar(u'0'));
  }
  return text;
}

std::optional<QDateTime> ParseLastTime(const QString& text) {
  // One separator throughout the date; one blank before the time. Leading
  // zeros are accepted so that "2014-03-07 08:05:09" reads as well.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2})(?: ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}))?)")));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QDate date(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
  QTime clock(0, 0, 0);
  if (match.hasCaptured(5)) {
    const int hour = match.captured(5).toInt();
    const int minute = match.captured(6).toInt();
    const int second = match.captured(7).toInt();
    if (!QTime::isValid(hour, minute, second)) return std::nullopt;
    clock = QTime(hour, minute, second);
  }
  if (!date.isValid()) return std::nullopt;
  const QDateTime result(date, clock);
  if (!result.isValid()) return std::nullopt;
  return result;
}

}  // namespace desk
