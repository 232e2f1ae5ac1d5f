// SPDX-License-Identifier: MIT
// The program's log, for whoever looks after the workstation: Qt's own
// logging, one category per subsystem, written to a file that support can
// read (and to standard error). Each line carries its time, level and
// subsystem:
//
//   2024-06-17 09:30:01.123 info     reader: rf_card -> 1
//
// Nothing secret goes in: no password, no password digest, no proxy
// credentials, no card password. The file is rotated: a few files, each
// capped, so that the log can never fill a disk.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <memory>

namespace desk {

Q_DECLARE_LOGGING_CATEGORY(logProgram)  // start and end, windows, messages shown to the operator
Q_DECLARE_LOGGING_CATEGORY(logConfig)   // config.ini: where it is, writes refused
Q_DECLARE_LOGGING_CATEGORY(logService)  // requests to the service and the proxy's logins
Q_DECLARE_LOGGING_CATEGORY(logReader)   // card reader operations and their statuses
Q_DECLARE_LOGGING_CATEGORY(logClock)    // time clock connections
Q_DECLARE_LOGGING_CATEGORY(logUpload)   // attendance upload passes

struct LogLimits {
  qint64 maxFileBytes = 1024 * 1024;  // a file is rotated before it grows past this
  int keptFiles = 5;                  // memberdesk.log and memberdesk.log.1 to .4
  qsizetype maxLineBytes = 8 * 1024;  // a longer line is cut
};

// The log file and its older copies: memberdesk.log, memberdesk.log.1 (the
// newest old one) and so on. Each line is appended on its own (the file is
// opened for it), so a file renamed by rotation is never written again, and
// the reader library's frame trace can append to the same file between our
// lines; the cap counts what the file holds, whoever wrote it.
class LogFile {
 public:
  LogFile(QString path, LogLimits limits = {});

  QString path() const { return path_; }
  // Appends `line` and a line break, rotating first when the file would grow
  // past the cap. False when the file cannot be written.
  bool append(QByteArray line);

 private:
  void rotate();

  QString path_;
  LogLimits limits_;
};

// The line as it goes to the file: time, level, category (without the
// "memberdesk." prefix) and the message on one line (line breaks in the
// message become " / ").
QByteArray FormatLogLine(const QDateTime& time, QtMsgType type, const char* category, const QString& message);

// Installs the program's log while it lives: every message of Qt's logging
// goes to `directory`/memberdesk.log and to standard error ("memberdesk:
// ..."). With an empty directory, or one that cannot be made, standard
// error only.
class ProgramLog {
 public:
  explicit ProgramLog(const QString& directory, LogLimits limits = {});
  ~ProgramLog();
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // The file of the log installed now; empty when none writes to a file.
  static QString filePath();

 private:
  QtMessageHandler previous_ = nullptr;
};

// When TAGPORT_TRACE is set (to anything), the reader library's frame trace
// goes into the program's log file: the variable is set to the file's path.
// To be called before the first reader call.
void TraceReaderIntoLog(const QString& logFilePath);

}  // namespace desk
