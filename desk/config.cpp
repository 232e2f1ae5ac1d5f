#include "desk/config.h"

#include "desk/ini_document.h"
#include "desk/text/gbk.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace desk {

namespace {

constexpr auto kFileName = "config.ini";

// A settings file is a few hundred bytes; anything this large is not ours and
// is neither read into memory nor rewritten.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

[[noreturn]] void ThrowWriteError(const QString& path) {
  const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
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

// The temporary file and the rename keep the old file whole until the new
// one is complete; no direct-write fallback, which could leave half a file.
void SaveFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  file.setDirectWriteFallback(false);
  if (!file.open(QIODevice::WriteOnly)) ThrowWriteError(path);
  // A short write (disk full, file size limit) is not always an error to
  // QSaveFile: commit() would rename the truncated file over the old one.
  // The explicit flush reports it; an uncommitted QSaveFile removes its
  // temporary file when it goes away.
  if (file.write(bytes) != bytes.size() || !file.flush() || file.error() != QFileDevice::NoError) {
    file.cancelWriting();
    ThrowWriteError(path);
  }
  if (!file.commit()) ThrowWriteError(path);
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

void ConfigStore::WriteConfigValue(const QString& section, const QString& key,
                                   const QString& value) const {
  const QString path = filePath();
  const std::optional<QByteArray> bytes = LoadFile(path);
  // Rewriting a file that could not be read would lose its other keys.
  if (!bytes) ThrowWriteError(path);
  ini::Document document(*bytes);
  document.setValue(section, key, value);
  SaveFile(path, document.bytes());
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
}

QString PasswordDigest(const QString& typed) {
  return QString::fromLatin1(
      QCryptographicHash::hash(gbk::Encode(typed), QCryptographicHash::Md5).toHex());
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
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
      R"(([0-9]{4})([-/])([0-9]{1,2})\2([0-9]{1,2})(?: ([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2}))?)")));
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
