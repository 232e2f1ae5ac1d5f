// SPDX-License-Identifier: MIT
#include "desk/log.h"

#include "desk/config_location.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <mutex>

namespace desk {

// Each name begins with "memberdesk.", which FormatLogLine drops, so a file line shows just
// "reader", "clock" and so on.
Q_LOGGING_CATEGORY(logProgram, "memberdesk.program")
Q_LOGGING_CATEGORY(logConfig, "memberdesk.config")
Q_LOGGING_CATEGORY(logService, "memberdesk.service")
Q_LOGGING_CATEGORY(logReader, "memberdesk.reader")
Q_LOGGING_CATEGORY(logClock, "memberdesk.clock")
Q_LOGGING_CATEGORY(logUpload, "memberdesk.upload")

namespace {

constexpr auto kFileName = "memberdesk.log";

const char* LevelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
  }
  return "?";
}

// The log installed now. Qt's logging may be called from any thread (the
// browser's and the network's threads log too).
struct Installed {
  std::mutex mutex;
  std::unique_ptr<LogFile> file;
};

Installed& installed() {
  static Installed log;
  return log;
}

// The file append and the standard error write share one lock, so lines from different threads
// never interleave; standard error gets the bare message, without time, level or category.
void WriteMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray line = FormatLogLine(QDateTime::currentDateTime(), type, context.category, message);
  const std::lock_guard lock(installed().mutex);
  if (installed().file) installed().file->append(line);
  std::fprintf(stderr, "memberdesk: %s\n", message.toUtf8().constData());
  std::fflush(stderr);
}

// Never leave half of a UTF-8 character at the cut.
void CutAt(QByteArray& line, qsizetype size) {
  if (line.size() <= size) return;
  // Steps back over continuation bytes (10xxxxxx). Example: "abcd" then a three-byte character,
  // size 5: byte 5 continues that character, so the cut moves to 4 and the whole character goes.
  // The " [...]" marker then adds 6 bytes beyond the limit.
  qsizetype cut = size;
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.truncate(cut);
  line += " [...]";
}

}  // namespace

LogFile::LogFile(QString path, LogLimits limits) : path_(std::move(path)), limits_(limits) {}

bool LogFile::append(QByteArray line) {
  CutAt(line, limits_.maxLineBytes);
  line += '\n';
  const QFileInfo current(path_);
  if (current.exists() && current.size() > 0 && current.size() + line.size() > limits_.maxFileBytes) rotate();
  QFile file(path_);
  // The log names the workstation's users and services: its owner's only.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    return false;
  }
  return file.write(line) == line.size();
}

void LogFile::rotate() {
  if (limits_.keptFiles <= 1) {
    QFile::remove(path_);
    return;
  }
  const auto numbered = [this](int number) { return number == 0 ? path_ : path_ + u'.' + QString::number(number); };
  // Oldest first: with five kept, .4 is removed, .3 becomes .4, and so on until memberdesk.log
  // becomes .1, which append then creates anew. Each target is removed first because QFile::rename
  // will not overwrite an existing file.
  for (int number = limits_.keptFiles - 1; number >= 1; --number) {
    QFile::remove(numbered(number));
    QFile::rename(numbered(number - 1), numbered(number));
  }
}

QByteArray FormatLogLine(const QDateTime& time, QtMsgType type, const char* category, const QString& message) {
  QByteArrayView name = category != nullptr ? QByteArrayView(category) : QByteArrayView("default");
  if (name.startsWith("memberdesk.")) name = name.sliced(sizeof("memberdesk.") - 1);
  QString text = message;
  // CR LF goes first, so it becomes one " / " and not two.
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
  text.replace(u'\n', QStringLiteral(" / "));
  text.replace(u'\r', QStringLiteral(" / "));
  QByteArray line = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
  line += ' ';
  line += QByteArray(LevelName(type)).leftJustified(9, ' ');
  line += name.toByteArray();
  line += ": ";
  line += text.toUtf8();
  return line;
}

ProgramLog::ProgramLog(const QString& directory, LogLimits limits) {
  std::unique_ptr<LogFile> file;
  if (!directory.isEmpty() && MakeOwnersFolder(directory)) {
    file = std::make_unique<LogFile>(QDir(directory).filePath(QString::fromLatin1(kFileName)), limits);
  }
  {
    // The file is set before the handler goes in, so the first message already reaches it.
    const std::lock_guard lock(installed().mutex);
    installed().file = std::move(file);
  }
  previous_ = qInstallMessageHandler(&WriteMessage);
}

ProgramLog::~ProgramLog() {
  // The handler goes back first; a message already in WriteMessage waits for the lock, then finds
  // no file.
  qInstallMessageHandler(previous_);
  const std::lock_guard lock(installed().mutex);
  installed().file.reset();
}

QString ProgramLog::filePath() {
  const std::lock_guard lock(installed().mutex);
  return installed().file ? installed().file->path() : QString();
}

void TraceReaderIntoLog(const QString& logFilePath) {
  const QByteArray wanted = qgetenv("TAGPORT_TRACE");
  // "0" counts as off too; otherwise the variable is set to the path in the platform's file-name
  // encoding.
  if (wanted.isEmpty() || wanted == "0" || logFilePath.isEmpty()) return;
  qputenv("TAGPORT_TRACE", QFile::encodeName(logFilePath));
  qCInfo(logReader).noquote() << "reader frames are traced into" << QDir::toNativeSeparators(logFilePath);
}

}  // namespace desk
