// SPDX-License-Identifier: MIT
// What support reads: memberdesk, wired as the program wires it, run through
// its main paths (start-up with the probe, a card read, the settings saved
// with a new password, the time clock connected and its records uploaded,
// the exit confirmed) against the reader simulator, the time clock simulator
// and the demo service, leaves a log file that tells each of those steps,
// and holds neither the password nor its digest.
#include "app/desk_program.h"
#include "attendance/ui/form3.h"
#include "attendance_fixture.h"
#include "desk/config.h"
#include "desk/log.h"
#include "desk/ui/main_window.h"
#include "desk/ui/settings_dialog.h"
#include "environment_variable.h"
#include "file_contents.h"
#include "tagsim/tagsim.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

using testsupport::EnvironmentVariable;

namespace {

constexpr int kBoundMs = 30000;
const QString kLoginPassword = QStringLiteral("Zq7-login!");

}  // namespace

class TstProgramLog : public QObject {
  Q_OBJECT

 private slots:
  // One session from start to exit, in one piece: the log is read as support
  // reads it, the steps of one program in one file, in their order.
  void mainPathsLeaveALogForSupport() {
    attendance_test::UploadScenario scenario({QStringLiteral("--seed-demo")},
                                             {QStringLiteral("--password"), kLoginPassword});
    QVERIFY2(scenario.ready(), qPrintable(scenario.errorText()));
    const desk::ConfigStore& config = scenario.config.store();
    scenario.config.set(QStringLiteral("System"), QStringLiteral("Url"),
                        scenario.service.url(QStringLiteral("/member?demo=1")));
    scenario.config.set(QStringLiteral("System"), QStringLiteral("HttpCheckUrl"),
                        scenario.service.url(QStringLiteral("/probe")));
    tagsim::SerialReader reader;
    reader.model().add_card(tagsim::demo_card());
    const EnvironmentVariable port("TAGPORT_COM1", QString::fromStdString(reader.slave_path()));
    const EnvironmentVariable trace("TAGPORT_TRACE", QStringLiteral("1"));
    attendance_test::RecordingSink sink;  // every question answered OK

    auto program = std::make_unique<app::DeskProgram>(config.directory());
    const QString logPath = QDir(config.directory()).filePath(QStringLiteral("memberdesk.log"));
    QCOMPARE(desk::ProgramLog::filePath(), logPath);
    // The reader library's frame trace goes into the same file.
    QCOMPARE(qgetenv("TAGPORT_TRACE"), QFile::encodeName(logPath));
    desk::TForm1& form = program->mainWindow();

    // Start-up: the probe, the member page.
    QSignalSpy loaded(form.WebBrowser, &QWebEngineView::loadFinished);
    form.show();
    form.FormCreate();
    QVERIFY(!loaded.isEmpty() || loaded.wait(kBoundMs));

    // A card read.
    QSignalSpy handed(&form, &desk::TForm1::cardHandedToPage);
    form.btnReadCard->click();
    QVERIFY(!handed.isEmpty() || handed.wait(kBoundMs));
    QCOMPARE(handed.first().first().toBool(), true);

    // The settings saved with the login's password typed anew.
    QTimer::singleShot(0, this, [] {
      auto* dialog = qobject_cast<desk::TForm2*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      dialog->txtPassword->setText(kLoginPassword);
      dialog->btnSave->click();
      dialog->btnClose->click();
    });
    form.btnSet->click();
    QCOMPARE(config.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Password")),
             desk::PasswordDigest(kLoginPassword));

    // The time clock connected and its records uploaded.
    form.btnAttendance->click();
    const QList<attendance::TForm3*> dialogs = form.findChildren<attendance::TForm3*>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(attendance_test::WaitForConnection(dialogs[0]));
    attendance_test::Button(dialogs[0], "btnStart")->click();
    QVERIFY2(sink.texts().contains(QStringLiteral("上传考勤数据完成！")), qPrintable(sink.texts().join(u'|')));

    // The exit confirmed.
    form.btnExit->click();
    program.reset();

    const QByteArray log = testsupport::FileContents(logPath);
    const QByteArray digest = desk::PasswordDigest(kLoginPassword).toLatin1();
    const QByteArray oldDigest = desk::PasswordDigest(QStringLiteral("demo")).toLatin1();
    QVERIFY2(!log.contains(kLoginPassword.toUtf8()), "the login's password is in the log");
    QVERIFY2(!log.contains(digest), "the password's digest is in the log");
    QVERIFY2(!log.contains(oldDigest), "the earlier password's digest is in the log");

    const QString probe = scenario.service.url(QStringLiteral("/probe"));
    const QStringList expected = {
        QStringLiteral("program: memberdesk starts"),
        QStringLiteral("reader: reader frames are traced into ") + QDir::toNativeSeparators(logPath),
        QStringLiteral("config: settings in ") + QDir::toNativeSeparators(config.filePath()),
        QStringLiteral("reader: rf_init port 0 baud 115200 -> handle"),
        QStringLiteral("reader: rf_get_status -> 0"),
        QStringLiteral("service: GET %1 -> 200, 1 bytes").arg(probe),
        QStringLiteral("program: first page ") + scenario.service.url(QStringLiteral("/member?demo=1")),
        QStringLiteral("reader: rf_card -> 0"),
        QStringLiteral("reader: rf_read block 5 -> 0"),
        QStringLiteral("reader: the page took the card (SetCardID ran)"),
        QStringLiteral("config: wrote System/Password"),
        QStringLiteral("program: message [提示] 保存成功"),
        QStringLiteral("clock: clock 1 over 127.0.0.1 port %1: connected").arg(scenario.clock.port()),
        QStringLiteral("upload: upload pass starts, clock 1"),
        QStringLiteral("service: GET %1?username=demo&password=***&sn=")
            .arg(scenario.service.url(QStringLiteral("/checklogin"))),
        QStringLiteral("service: GET %1?company=").arg(scenario.service.url(QStringLiteral("/attendance"))),
        QStringLiteral("upload: upload pass ends: 217 records read, 217 accepted"),
        QStringLiteral("program: message [提示] 上传考勤数据完成！"),
        QStringLiteral("program: message [提示] 确定退出系统吗？"),
        QStringLiteral("program: answered OK"),
        QStringLiteral("program: memberdesk ends, exit code 0"),
    };
    const QString text = QString::fromUtf8(log);
    qsizetype from = 0;
    for (const QString& line : expected) {
      const qsizetype found = text.indexOf(line, from);
      QVERIFY2(found >= 0, qPrintable(QStringLiteral("not in the log (in this order): ") + line));
      from = found;
    }
    // Each line carries its time and level.
    const QRegularExpression start(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} info     program: memberdesk starts)"));
    QVERIFY2(start.match(text).hasMatch(), qPrintable(text.left(200)));
  }
};

int main(int argc, char* argv[]) {
  app::DeskApplication application(argc, argv);
  TstProgramLog test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_program_log.moc"
