// SPDX-License-Identifier: MIT
// The program's log: its lines, the size cap and the rotation on real files
// (also when another writer, the reader library's frame trace, appends to the
// same file), and the log installed over Qt's logging.
#include "desk/log.h"
#include "environment_variable.h"
#include "file_contents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// A log file of its own in a scratch folder.
struct ScratchLog {
  explicit ScratchLog(qint64 maxFileBytes, int keptFiles = 5, qsizetype maxLineBytes = 100)
      : path(QDir(folder.path()).filePath(QStringLiteral("memberdesk.log"))),
        log(path, {maxFileBytes, keptFiles, maxLineBytes}) {}
  // memberdesk.log, or with a suffix (".1") an older one.
  QByteArray contents(const QString& suffix = {}) const { return testsupport::FileContents(path + suffix); }

  QTemporaryDir folder;
  QString path;
  desk::LogFile log;
};

}  // namespace

class LogTest : public QObject {
  Q_OBJECT

 private slots:
  void lineFormat_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("category");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("info of a subsystem") << int(QtInfoMsg) << QByteArray("memberdesk.reader")
                                         << QStringLiteral("rf_card -> 1")
                                         << QByteArray("2024-06-17 09:30:01.123 info     reader: rf_card -> 1");
    QTest::newRow("warning of Qt's own") << int(QtWarningMsg) << QByteArray("qt.network.ssl") << QStringLiteral("x")
                                         << QByteArray("2024-06-17 09:30:01.123 warning  qt.network.ssl: x");
    QTest::newRow("Chinese text, line breaks on one line")
        << int(QtCriticalMsg) << QByteArray("default") << QStringLiteral("上传考勤数据完成！\n有1条\r\n未接收\r")
        << ("2024-06-17 09:30:01.123 critical default: " +
            QStringLiteral("上传考勤数据完成！ / 有1条 / 未接收 / ").toUtf8());
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("memberdesk.clock") << QString()
                           << QByteArray("2024-06-17 09:30:01.123 debug    clock: ");
  }

  void lineFormat() {
    QFETCH(int, type);
    QFETCH(QByteArray, category);
    QFETCH(QString, message);
    QFETCH(QByteArray, line);
    const QDateTime time(QDate(2024, 6, 17), QTime(9, 30, 1, 123));
    QCOMPARE(desk::FormatLogLine(time, static_cast<QtMsgType>(type), category.constData(), message), line);
  }

  // Written far past the cap: no file grows past it, no more than the kept
  // files exist, and the newest lines are in memberdesk.log, the older ones
  // in memberdesk.log.1 and so on.
  void sizeCapHolds() {
    ScratchLog scratch(1000, 3);
    for (int line = 0; line < 500; ++line) {
      QVERIFY(scratch.log.append("line " + QByteArray::number(line).rightJustified(4, '0') + QByteArray(40, '.')));
    }
    const QDir folder(scratch.folder.path());
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             QStringList({"memberdesk.log", "memberdesk.log.1", "memberdesk.log.2"}));
    for (const QString& name : folder.entryList(QDir::Files)) {
      QVERIFY2(QFileInfo(folder.filePath(name)).size() <= 1000, qPrintable(name));
    }
    QVERIFY(scratch.contents().endsWith("line 0499" + QByteArray(40, '.') + '\n'));
    const QByteArray older = scratch.contents(QStringLiteral(".1"));
    QVERIFY(older.startsWith("line ") && older.endsWith(".\n"));
    QVERIFY(!scratch.contents(QStringLiteral(".2")).contains("line 0000"));
    // The log's files are for their owner only.
    QCOMPARE(QFile::permissions(scratch.path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
  }

  // A line longer than the limit is cut, never in the middle of a character.
  void longLineCut() {
    ScratchLog scratch(1000, 5, 10);
    QVERIFY(scratch.log.append(QStringLiteral("李李李李李").toUtf8()));  // 15 bytes
    QCOMPARE(scratch.contents(), QStringLiteral("李李李 [...]\n").toUtf8());
  }

  // What another writer appends to the file counts towards the cap.
  void foreignAppendsCount() {
    ScratchLog scratch(1000);
    QVERIFY(scratch.log.append("ours"));
    {
      QFile trace(scratch.path);
      QVERIFY(trace.open(QIODevice::WriteOnly | QIODevice::Append));
      trace.write(QByteArray(990, 't') + '\n');
    }
    QVERIFY(scratch.log.append("ours again"));
    QCOMPARE(scratch.contents(), QByteArray("ours again\n"));
    QVERIFY(scratch.contents(QStringLiteral(".1")).endsWith("tt\n"));
  }

  void installedOverQtsLogging() {
    const QTemporaryDir scratch;
    const QString folder = QDir(scratch.path()).filePath(QStringLiteral("state/memberdesk"));
    QVERIFY(desk::ProgramLog::filePath().isEmpty());
    {
      const desk::ProgramLog log(folder);
      QCOMPARE(desk::ProgramLog::filePath(), QDir(folder).filePath(QStringLiteral("memberdesk.log")));
      qCInfo(desk::logReader) << "rf_card -> 0";
      qCWarning(desk::logUpload).noquote() << QStringLiteral("上传");
    }
    QVERIFY(desk::ProgramLog::filePath().isEmpty());
    qCInfo(desk::logReader) << "after the log";
    const QList<QByteArray> lines =
        testsupport::FileContents(QDir(folder).filePath(QStringLiteral("memberdesk.log"))).split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].endsWith(" info     reader: rf_card -> 0"), lines[0].constData());
    QVERIFY2(lines[1].endsWith(" warning  upload: " + QStringLiteral("上传").toUtf8()), lines[1].constData());
    QCOMPARE(lines[2], QByteArray());
    // The folder the log made is its owner's.
    QCOMPARE(QFile::permissions(folder) & (QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
  }

  void withoutAFolderStandardErrorOnly() {
    const QTemporaryDir scratch;
    QFile blocker(QDir(scratch.path()).filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
      const desk::ProgramLog log(QDir(scratch.path()).filePath(QStringLiteral("file/memberdesk")));
      QVERIFY(desk::ProgramLog::filePath().isEmpty());
      qCInfo(desk::logProgram) << "to standard error";
    }
    {
      const desk::ProgramLog log{QString()};
      QVERIFY(desk::ProgramLog::filePath().isEmpty());
    }
  }

  void readerTraceIntoTheLog_data() {
    QTest::addColumn<std::optional<QByteArray>>("set");
    QTest::addColumn<bool>("intoLog");
    QTest::newRow("unset") << std::optional<QByteArray>() << false;
    QTest::newRow("1") << std::optional<QByteArray>("1") << true;
    QTest::newRow("a path of its own") << std::optional<QByteArray>("/tmp/frames.txt") << true;
    QTest::newRow("0") << std::optional<QByteArray>("0") << false;
    QTest::newRow("empty") << std::optional<QByteArray>("") << false;
  }

  void readerTraceIntoTheLog() {
    QFETCH(std::optional<QByteArray>, set);
    QFETCH(bool, intoLog);
    const std::optional<QString> value = set ? std::optional(QString::fromLatin1(*set)) : std::nullopt;
    const testsupport::EnvironmentVariable trace("TAGPORT_TRACE", value);
    desk::TraceReaderIntoLog(QStringLiteral("/var/log/memberdesk.log"));
    if (intoLog) {
      QCOMPARE(qgetenv("TAGPORT_TRACE"), QByteArray("/var/log/memberdesk.log"));
    } else {
      QCOMPARE(qEnvironmentVariableIsSet("TAGPORT_TRACE"), set.has_value());
      QCOMPARE(qgetenv("TAGPORT_TRACE"), set.value_or(QByteArray()));
    }
    // Without a log file the variable stays as it is.
    const testsupport::EnvironmentVariable again("TAGPORT_TRACE", value);
    desk::TraceReaderIntoLog(QString());
    QCOMPARE(qgetenv("TAGPORT_TRACE"), set.value_or(QByteArray()));
  }
};

QTEST_GUILESS_MAIN(LogTest)
#include "test_log.moc"
