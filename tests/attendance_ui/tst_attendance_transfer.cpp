// SPDX-License-Identifier: MIT
// The attendance dialog's first page against the time clock simulator and the
// demo service on loopback: connecting, the login check, the upload pass and
// what it does when the clock, the service or config.ini fails it.
#include "attendance/transfer.h"
#include "attendance/ui/attendance_dialog.h"
#include "attendance/ui/form3.h"
#include "attendance_fixture.h"
#include "file_size_limit.h"

#include <array>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace attendance_test;
using attendance::TForm3;
using testsupport::FileSizeLimit;
using Records = std::vector<clocksim::AttendanceRecord>;

Q_DECLARE_METATYPE(Records)

namespace {

// Looks up the page widget's index in the tab widget, because tabs are enabled by index.
bool PageEnabled(QWidget* dialog, const char* page) {
  auto* tabs = Find<QTabWidget>(dialog, "PageControl1");
  return tabs->isTabEnabled(tabs->indexOf(Find<QWidget>(dialog, page)));
}

// An address on which nothing listens.
QString ClosedPortUrl() { return QStringLiteral("http://127.0.0.1:%1/checklogin").arg(ClosedPort()); }

// Only upload requests are counted; the /checklogin request is not.
int UploadCount(const DeskServiceProcess& service) {
  int count = 0;
  for (const QByteArray& target : service.requestTargets()) {
    if (target.startsWith("/attendance")) ++count;
  }
  return count;
}

// Eight punches: the first four give a LastTime of 16 characters, the last
// four one of 18 (used by the row whose config.ini runs out of room).
Records EightRecords() {
  return {Record(1, 2024, 3, 4, 8, 1, 0),    Record(2, 2024, 3, 4, 8, 2, 0),    Record(3, 2024, 3, 4, 8, 3, 0),
          Record(4, 2024, 3, 4, 8, 4, 0),    Record(1, 2024, 3, 14, 17, 31, 0), Record(2, 2024, 3, 14, 17, 32, 0),
          Record(3, 2024, 3, 14, 17, 33, 0), Record(4, 2024, 3, 14, 17, 34, 0)};
}

// Earlier than every scripted record, so all of them are newer than LastTime.
const QString kEarlyLastTime = QStringLiteral("2000-1-1 8:00:00");

// How a pass against a hostile clock ends.
enum class HostileEnd {
  NoConnection,     // the dialog cannot connect: nothing to start
  NothingSent,      // the clock cannot be read: the pass stops before uploading
  SentKeptOnClock,  // everything went up, then the clock could not be read again
  CompleteKept,     // everything went up; the link went before the erase
  Complete,         // a clock that is odd but sound: uploaded and erased
};

// Sets an environment variable for the life of the object.
class EnvironmentSetting {
 public:
  // Sets the variable on construction and unsets it on destruction, without restoring any earlier
  // value. Only the pointer to the name is kept, so the name must outlive the object; a string
  // literal does.
  EnvironmentSetting(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
  ~EnvironmentSetting() { qunsetenv(name_); }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
};

}  // namespace

Q_DECLARE_METATYPE(HostileEnd)

class AttendanceTransferTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { attendance::SetTimeClockFactory({}); }

  void connection_data();
  void connection();
  void connectionFailureShownOverTheDrawnDialog();
  void settingsSharedByDialogs();
  void timeClockCannotBeCreated();
  void login_data();
  void login();
  void passPreconditions_data();
  void passPreconditions();
  void completePass();
  void noRecordsHeld();
  void loadedButNoneDelivered();
  void equalTimesOfTwoEmployees();
  void exactRepeatSkipped();
  void lastTime_data();
  void lastTime();
  void faults_data();
  void faults();
  void hostileClock_data();
  void hostileClock();
  void punchDuringUploadKept();
  void passCannotBeReentered();
  void dialogsSideBySide();
  void closedDialogLetGoAtTheNextPress();
};

// "refuse" runs the network link against a simulator started with the refuse fault.
void AttendanceTransferTest::connection_data() {
  QTest::addColumn<QString>("link");
  QTest::addColumn<QString>("ipPort");  // empty: the clock's port
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("connected");
  QTest::newRow("network link") << "tcp"
                                << ""
                                << "" << true;
  QTest::newRow("serial link") << "serial"
                               << ""
                               << "" << true;
  QTest::newRow("clock refuses") << "refuse"
                                 << "" << attendance::kConnectFailedText << false;
  // The port text fails to parse, so no connection is tried; the check at the end relies on this.
  QTest::newRow("port not an integer") << "tcp"
                                       << "abc" << QStringLiteral("配置项 Finger/IPPort 的值 \"abc\" 不是有效的整数")
                                       << false;
}

void AttendanceTransferTest::connection() {
  QFETCH(QString, link);
  QFETCH(QString, ipPort);
  QFETCH(QString, message);
  QFETCH(bool, connected);

  RecordingSink sink;
  Config config;
  const auto serial =
      link == "serial" ? testsupport::ClocksimProcess::Link::Serial : testsupport::ClocksimProcess::Link::Tcp;
  // Giving a serial number to the simulator lets the test tell that the dialog read it over the
  // link.
  QStringList arguments{QStringLiteral("--serial-number"), QStringLiteral("SN-7731")};
  if (link == "refuse") arguments << QStringLiteral("--fault") << QStringLiteral("refuse");
  testsupport::ClocksimProcess clock(arguments, serial);
  QVERIFY2(clock.isReady(), qPrintable(clock.errorText()));
  if (link == "serial") {
    // Ties COM port 7 to the simulator's serial path. The config below names port 7 to match.
    qputenv("MEMBERDESK_CLOCK_COM7", clock.serialPath().toLocal8Bit());
    config.set("Finger", "Type", "COM");
    config.set("Finger", "ComPort", "7");
    config.set("Finger", "BaudRate", "115200");
    config.set("Finger", "MachineNumber", "1");
  } else {
    config.pointAt(clock.port());
    if (!ipPort.isEmpty()) config.set("Finger", "IPPort", ipPort);
  }

  const auto dialog = OpenDialog(config);
  // The data page, the start button and the settings page are all enabled only by a connection.
  QCOMPARE(PageEnabled(dialog.get(), "TabData"), connected);
  QCOMPARE(Button(dialog.get(), "btnStart")->isEnabled(), connected);
  QCOMPARE(PageEnabled(dialog.get(), "TabSet"), connected);
  if (connected) {
    QCOMPARE(sink.messages.size(), 0);
    QCOMPARE(Find<QLineEdit>(dialog.get(), "txtSerialNumber")->text(), QStringLiteral("SN-7731"));
    QCOMPARE(Find<QLineEdit>(dialog.get(), "txtVer")->text(), QStringLiteral("Ver 6.60 Apr 2 2024"));
  } else {
    QCOMPARE(sink.texts(), QStringList{message});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Error);
    QVERIFY(Find<QLineEdit>(dialog.get(), "txtSerialNumber")->text().isEmpty());
  }
  // An empty journal means the simulator never received even a greeting.
  if (!ipPort.isEmpty()) QVERIFY(clock.journal().isEmpty());  // no connection was tried
  qunsetenv("MEMBERDESK_CLOCK_COM7");
}

void AttendanceTransferTest::connectionFailureShownOverTheDrawnDialog() {
  // Notes, for each message, how often its dialog had been painted by then.
  class PaintCount : public QObject {
   public:
    // Counts paint events on the object it filters; it never consumes an event.
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  // Notes the paint count before each message, so the test can tell whether the dialog was drawn
  // before the message appeared.
  class WatchingSink : public RecordingSink {
   public:
    explicit WatchingSink(const PaintCount& watch) : watch_(watch) {}
    bool show(const desk::Message& message) override {
      paintsBefore.append(watch_.paints);
      return RecordingSink::show(message);
    }
    QList<int> paintsBefore;

   private:
    const PaintCount& watch_;
  };

  Config config;
  config.pointAt(ClosedPort());
  PaintCount watch;
  WatchingSink sink(watch);
  // Built directly on the stack, so the filter can be installed before show() and the first paint
  // is counted.
  TForm3 dialog(nullptr, config.store(), desk::AttendanceClientOptions());
  dialog.installEventFilter(&watch);
  dialog.show();
  QVERIFY(WaitForConnection(&dialog));
  QCOMPARE(sink.texts(), QStringList{attendance::kConnectFailedText});
  // Zero paints would mean the message appeared over a dialog that was not yet drawn.
  QVERIFY2(sink.paintsBefore[0] > 0, "the message came before the dialog was drawn");
  QCOMPARE(sink.messages[0].owner, &dialog);
  // What cannot act is disabled: nothing to start without a clock.
  QVERIFY(!Button(&dialog, "btnStart")->isEnabled());
  QVERIFY(!PageEnabled(&dialog, "TabSet"));
}

// The second config.ini leaves IP and IPPort empty. Connecting still works because the values read
// when the first dialog was shown are kept.
void AttendanceTransferTest::settingsSharedByDialogs() {
  RecordingSink sink;
  ClockScenario first(QStringList{});
  QVERIFY2(first.ready(), qPrintable(first.errorText()));
  const auto one = first.openDialog();
  QVERIFY(PageEnabled(one.get(), "TabSet"));

  // A key left empty keeps what an earlier showing read.
  Config second;
  second.set("Finger", "Type", "TCP/IP");
  second.set("Finger", "IP", "");
  second.set("Finger", "IPPort", "");
  const auto two = OpenDialog(second);
  QVERIFY(PageEnabled(two.get(), "TabSet"));
  QCOMPARE(sink.messages.size(), 0);
  // Two greetings reaching the first simulator show that the second dialog connected to that same
  // clock.
  QCOMPARE(first.clock.journal().filter(QStringLiteral("HELLO")).size(), 2);
}

void AttendanceTransferTest::timeClockCannotBeCreated() {
  RecordingSink sink;
  DeskServiceProcess service;
  QVERIFY2(service.started(), qPrintable(service.errorText()));
  Config config;
  config.pointAt(service);
  // Port 1 is never reached, because creating the device throws first.
  config.pointAt(1);
  attendance::SetTimeClockFactory(
      []() -> std::unique_ptr<attendance::TCZKEM> { throw attendance::DeviceError("Class not registered"); });
  // Kept for the check that a failed creation leaves the current instance as it was.
  const auto before = attendance::CurrentTimeClock();
  const auto dialog = OpenDialog(config);
  QCOMPARE(sink.texts(), QStringList{QStringLiteral("Class not registered")});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  QVERIFY(!PageEnabled(dialog.get(), "TabData"));
  QVERIFY(!PageEnabled(dialog.get(), "TabSet"));
  QCOMPARE(attendance::CurrentTimeClock(), before);
  dialog->close();
  QVERIFY(!dialog->isVisible());
  // Closing adds no second message: the close sequence has no device to call.
  QCOMPARE(sink.messages.size(), 1);
  // The service receives nothing, because neither the login check nor an upload runs.
  QCOMPARE(service.requestTargets().size(), 0);
}

void AttendanceTransferTest::login_data() {
  QTest::addColumn<QStringList>("serviceArguments");
  // "service" keeps the service's own URL, and "closed" points at a port with nothing listening.
  // Any other value is stored as it is: " \t" is treated as an empty address.
  QTest::addColumn<QString>("checkLoginUrl");  // "service", "closed" or the text to store
  QTest::addColumn<QString>("password");
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("error");

  // An accepted login goes on to the clock, which holds nothing here.
  const QString none = attendance::kNoRecordsText;
  QTest::newRow("1") << QStringList{} << "service"
                     << "demo" << none << false;
  // An accepted answer followed by a line break is still accepted.
  QTest::newRow("1 and a line break") << QStringList{"--fault", "login-newline"} << "service"
                                      << "demo" << none << false;
  QTest::newRow("-1") << QStringList{"--fault", "login=-1"} << "service"
                      << "demo" << QStringLiteral("用户名或密码错误，请在“设置”中修改") << true;
  QTest::newRow("wrong password") << QStringList{} << "service"
                                  << "wrong" << QStringLiteral("用户名或密码错误，请在“设置”中修改") << true;
  QTest::newRow("-2") << QStringList{"--fault", "login=-2"} << "service"
                      << "demo" << QStringLiteral("考勤机不是指定产品，请联系系统服务商") << true;
  // Here the service accepts another serial number, so the clock's CLOCKSIM-0001 is refused and
  // gets the same message as the -2 row.
  QTest::newRow("serial not accepted") << QStringList{"--serial", "OTHER-CLOCK"} << "service"
                                       << "demo" << QStringLiteral("考勤机不是指定产品，请联系系统服务商") << true;
  // An answer that is none of the known codes.
  QTest::newRow("other") << QStringList{"--fault", "login=ok"} << "service"
                         << "demo" << QStringLiteral("非预知错误，请联系系统服务商") << true;
  QTest::newRow("network failure") << QStringList{} << "closed"
                                   << "demo" << attendance::kNetworkFailureText << true;
  QTest::newRow("empty address") << QStringList{} << " \t"
                                 << "demo" << QStringLiteral("验证登陆网址为空，请检查配置文件！") << true;
}

void AttendanceTransferTest::login() {
  QFETCH(QStringList, serviceArguments);
  QFETCH(QString, checkLoginUrl);
  QFETCH(QString, password);
  QFETCH(QString, message);
  QFETCH(bool, error);

  RecordingSink sink;
  // The demo seed plus no-records means the login decides everything: no uploads can follow.
  UploadScenario scene(QStringList{"--seed-demo", "--fault", "no-records"}, serviceArguments);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  scene.config.set("System", "Password", desk::PasswordDigest(password));
  if (checkLoginUrl == "closed") {
    scene.config.set("System", "CheckLoginUrl", ClosedPortUrl());
  } else if (checkLoginUrl != "service") {
    scene.config.set("System", "CheckLoginUrl", checkLoginUrl);
  }

  const auto dialog = scene.openDialog();
  QCOMPARE(sink.messages.size(), 0);
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{message});
  QCOMPARE(sink.messages[0].caption, error ? QStringLiteral("错误") : QStringLiteral("提示"));
  QCOMPARE(sink.messages[0].icon, error ? desk::MessageIcon::Error : desk::MessageIcon::Warning);
  QCOMPARE(UploadCount(scene.service), 0);
  QCOMPARE(WhyNotIdle(dialog.get(), "btnStart"), QString());
  // Only the reachable service can be checked. It receives exactly one login request, carrying the
  // user name, the digest of the typed password and the clock's serial number.
  if (checkLoginUrl == "service") {
    const QList<QByteArray> targets = scene.service.requestTargets();
    QCOMPARE(targets.size(), 1);
    QCOMPARE(targets[0], QByteArray("/checklogin?username=demo&password=") + desk::PasswordDigest(password).toLatin1() +
                             "&sn=CLOCKSIM-0001");
  }
}

void AttendanceTransferTest::passPreconditions_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("message");
  QTest::newRow("no upload address") << "AttendanceUrl"
                                     << "" << QStringLiteral("上传考勤数据网址为空，请检查配置文件！");
  QTest::newRow("LastCount not a number")
      << "LastCount"
      << "12x" << QStringLiteral("配置项 Finger/LastCount 的值 \"12x\" 不是有效的整数");
  QTest::newRow("LastTime not a time") << "LastTime"
                                       << "yesterday"
                                       << QStringLiteral(
                                              "配置项 Finger/LastTime 的值 \"yesterday\" 不是有效的日期时间");
}

void AttendanceTransferTest::passPreconditions() {
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(QString, message);

  RecordingSink sink;
  UploadScenario scene(EightRecords());
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  // AttendanceUrl lives in System, and the other keys of this test live in Finger.
  scene.config.set(key == "AttendanceUrl" ? "System" : "Finger", key, value);

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{message});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  QCOMPARE(UploadCount(scene.service), 0);
  QCOMPARE(scene.clock.records(), EightRecords());
  QVERIFY(Button(dialog.get(), "btnStart")->isEnabled());
  // Each bad setting stops the pass before the clock's log is loaded.
  QVERIFY(scene.clock.journal().filter(QStringLiteral("LOADLOG")).isEmpty());
}

void AttendanceTransferTest::completePass() {
  RecordingSink sink;
  UploadScenario scene(QStringList{"--seed-demo"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const Records original = scene.clock.records();
  // Over 100 records make the pass span many uploads and progress steps.
  QVERIFY(original.size() > 100);

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();

  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
  QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Warning);
  QStringList expected;
  for (const auto& record : original) expected.append(Text(record));
  // Every record is uploaded once, in the clock's order.
  QCOMPARE(scene.service.records(), expected);
  QVERIFY(scene.clock.records().empty());
  const auto newest = NewestStored(expected);
  // LastTime ends at the newest record uploaded, which is not necessarily the last one sent.
  QCOMPARE(scene.config.get("Finger", "LastTime"), desk::FormatLastTime(*newest));
  auto* bar = Find<QProgressBar>(dialog.get(), "ProgressBar");
  QCOMPARE(bar->maximum(), static_cast<int>(original.size()));
  QCOMPARE(bar->value(), bar->maximum());
  QCOMPARE(Find<QLabel>(dialog.get(), "lblPercent")->text(), QStringLiteral("100%"));
  QCOMPARE(WhyNotIdle(dialog.get(), "btnStart"), QString());
  // Each upload carries the company, the login, the record and the serial number.
  const QByteArray first = scene.service.requestTargets().at(1);
  // The company written by Config::pointAt travels percent-encoded as UTF-8.
  QCOMPARE(first, QByteArray("/attendance?company=%E6%BC%94%E7%A4%BA%E5%85%AC%E5%8F%B8&username=demo&password=") +
                      desk::PasswordDigest("demo").toLatin1() + "&record=" + Text(original[0]).toLatin1() +
                      "&sn=CLOCKSIM-0001");
}

void AttendanceTransferTest::noRecordsHeld() {
  RecordingSink sink;
  UploadScenario scene(QStringList{"--seed-demo", "--fault", "no-records"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const Records original = scene.clock.records();

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kNoRecordsText});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
  QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Warning);
  QCOMPARE(UploadCount(scene.service), 0);
  QCOMPARE(scene.clock.records(), original);
  QCOMPARE(WhyNotIdle(dialog.get(), "btnStart"), QString());
}

void AttendanceTransferTest::loadedButNoneDelivered() {
  RecordingSink sink;
  // The log loads, but no records are delivered from it.
  UploadScenario scene(QStringList{"--seed-demo", "--fault", "empty-load"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  QCOMPARE(UploadCount(scene.service), 0);
  // The pass still finishes and asks for exactly one erase. LastTime stays empty, because nothing
  // was uploaded to move it.
  QCOMPARE(scene.clock.journal().filter(QStringLiteral("CLEARLOG")).size(), 1);
  QVERIFY(scene.config.get("Finger", "LastTime").isEmpty());
}

void AttendanceTransferTest::equalTimesOfTwoEmployees() {
  RecordingSink sink;
  UploadScenario scene(QStringList{"--seed-demo", "--fault", "equal-times"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const Records original = scene.clock.records();
  QVERIFY(original.size() >= 2);
  // Same time, different employees: the pass must not treat these two as repeats.
  QCOMPARE(original[1].time, original[0].time);
  QVERIFY(original[1].enrollNumber != original[0].enrollNumber);

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  QCOMPARE(scene.service.records().size(), static_cast<qsizetype>(original.size()));
  QCOMPARE(scene.service.records().at(1), Text(original[1]));
  QVERIFY(scene.clock.records().empty());
}

void AttendanceTransferTest::exactRepeatSkipped() {
  RecordingSink sink;
  // Record 2 exactly repeats record 1. Record 3 has the same time but a different employee, and
  // record 4 comes a second later.
  const Records original{Record(7, 2024, 3, 4, 8, 1, 0), Record(7, 2024, 3, 4, 8, 1, 0), Record(8, 2024, 3, 4, 8, 1, 0),
                         Record(7, 2024, 3, 4, 8, 1, 1)};
  UploadScenario scene(original);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  scene.config.set("Finger", "LastTime", "2024-3-4 8:01:00");  // equal to the first: still sent

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  // Only the exact repeat is skipped. Progress still reaches 4 because it counts the skipped
  // record too.
  QCOMPARE(scene.service.records(), (QStringList{Text(original[0]), Text(original[2]), Text(original[3])}));
  QCOMPARE(UploadCount(scene.service), 3);
  QVERIFY(scene.clock.records().empty());
  // The newest record, record 4, sets LastTime.
  QCOMPARE(scene.config.get("Finger", "LastTime"), QStringLiteral("2024-3-4 8:01:01"));
  QCOMPARE(Find<QProgressBar>(dialog.get(), "ProgressBar")->value(), 4);
}

void AttendanceTransferTest::lastTime_data() {
  QTest::addColumn<Records>("records");
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("after");
  // inOrder ends with its newest record. outOfOrder starts with its newest record, so the test can
  // tell "newest" from "last".
  const Records inOrder{Record(1, 2024, 3, 4, 8, 1, 0), Record(1, 2024, 3, 4, 17, 0, 1)};
  const Records outOfOrder{Record(1, 2024, 3, 5, 8, 0, 0), Record(2, 2024, 3, 4, 8, 0, 0)};
  QTest::newRow("empty: the newest record") << inOrder << ""
                                            << "2024-3-4 17:00:01";
  QTest::newRow("one second before the newest") << inOrder << "2024-3-4 17:00:00"
                                                << "2024-3-4 17:00:01";
  QTest::newRow("out of order: the newest, not the last") << outOfOrder << ""
                                                          << "2024-3-5 8:00:00";
  // A record at exactly midnight is written with its date alone.
  QTest::newRow("midnight written without a time") << Records{Record(1, 2024, 3, 6, 0, 0, 0)} << ""
                                                   << "2024-3-6";
  // Older records are still sent, and LastTime is never moved back.
  QTest::newRow("records older than LastTime are sent, LastTime stays") << inOrder << "2030-1-1 8:00:00"
                                                                        << "2030-1-1 8:00:00";
}

void AttendanceTransferTest::lastTime() {
  QFETCH(Records, records);
  QFETCH(QString, before);
  QFETCH(QString, after);

  RecordingSink sink;
  UploadScenario scene(records);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  scene.config.set("Finger", "LastTime", before);

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  QCOMPARE(scene.service.records().size(), static_cast<qsizetype>(records.size()));
  QCOMPARE(scene.config.get("Finger", "LastTime"), after);
  QVERIFY(scene.clock.records().empty());
}

void AttendanceTransferTest::faults_data() {
  QTest::addColumn<QStringList>("clockArguments");
  QTest::addColumn<QStringList>("serviceArguments");
  QTest::addColumn<int>("timeoutMs");
  // The config.ini size is capped during the pass, so no write may make the file grow.
  QTest::addColumn<bool>("configFull");  // config.ini may not grow
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("stored");        // records in the service's database (at least, with configFull)
  QTest::addColumn<bool>("clockKeeps");   // all eight still on the clock
  // For example, 4 means LastTime ends at the fourth record's time.
  QTest::addColumn<int>("lastAccepted");  // LastTime: this record (1-based); 0 unchanged
  QTest::addColumn<int>("progress");      // at least, with configFull

  const QString network = attendance::kNetworkFailureText;
  const int t = kClientTimeoutMs;
  // Every record is accepted, the clock is erased, and LastTime reaches record 8.
  QTest::newRow("no fault") << QStringList{} << QStringList{} << t << false << attendance::kTransferCompleteText << 8
                            << false << 8 << 8;
  // The fifth upload fails, so the pass stops after four and the clock keeps all eight.
  QTest::newRow("-3 at record 5") << QStringList{} << QStringList{"--fault", "upload-fail-from=5"} << t << false
                                  << network << 4 << true << 4 << 4;
  QTest::newRow("-3 at record 1") << QStringList{} << QStringList{"--fault", "upload-fail-from=1"} << t << false
                                  << network << 0 << true << 0 << 0;
  // Records 6 to 8 get an answer that is not acceptance. The pass still runs to the end, progress
  // reaches 8, 3 records are reported not taken, LastTime stops at record 5 and the clock is not
  // erased.
  QTest::newRow("other answer from record 6") << QStringList{} << QStringList{"--fault", "upload-other-from=6"} << t
                                              << false << attendance::TransferCompleteText(3) << 5 << true << 5 << 8;
  // Only record 3 is refused, so LastTime still reaches record 8. One refusal is enough to keep
  // the clock's records.
  QTest::newRow("other answer for record 3 only")
      << QStringList{} << QStringList{"--fault", "upload-answer=3,error"} << t << false
      << attendance::TransferCompleteText(1) << 7 << true << 8 << 8;
  // The service stores all eight, but every answer carries a line break. All eight are counted as
  // not accepted, and LastTime stays unchanged.
  QTest::newRow("1 and a line break") << QStringList{} << QStringList{"--fault", "upload-newline"} << t << false
                                      << attendance::TransferCompleteText(8) << 8 << true << 0 << 8;
  QTest::newRow("connection dropped at record 5")
      << QStringList{} << QStringList{"--fault", "upload-drop-from=5"} << t << false << network << 4 << true << 4 << 4;
  // A 2000 ms time-out keeps this row from waiting the full 15 seconds on the silent request.
  QTest::newRow("no answer at record 5") << QStringList{} << QStringList{"--fault", "upload-silent-from=5"} << 2000
                                         << false << network << 4 << true << 4 << 4;
  QTest::newRow("HTTP 500 at record 5") << QStringList{} << QStringList{"--fault", "upload-status-from=5,500"} << t
                                        << false << network << 4 << true << 4 << 4;
  // A log read in part is no log: nothing is sent.
  QTest::newRow("clock link drops after 5 records") << QStringList{"--fault", "drop-after=5"} << QStringList{} << t
                                                    << false << attendance::kConnectFailedText << 0 << true << 0 << 0;
  // LastTime is written at most once a second, so the pass may learn of the
  // refusal only after the later records went up; config.ini ends as if it
  // had been written after every record.
  QTest::newRow("config.ini refuses LastTime of record 5")
      << QStringList{} << QStringList{} << t << true << QStringLiteral("Unable to write to ") << 5 << true << 4 << 4;
}

void AttendanceTransferTest::faults() {
  QFETCH(QStringList, clockArguments);
  QFETCH(QStringList, serviceArguments);
  QFETCH(int, timeoutMs);
  QFETCH(bool, configFull);
  QFETCH(QString, message);
  QFETCH(int, stored);
  QFETCH(bool, clockKeeps);
  QFETCH(int, lastAccepted);
  QFETCH(int, progress);

  RecordingSink sink;
  const Records original = EightRecords();
  UploadScenario scene(original, clockArguments, serviceArguments);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const Config& config = scene.config;
  // Starting from the early LastTime makes every record count as new.
  config.set("Finger", "LastTime", kEarlyLastTime);

  const auto dialog = scene.openDialog(timeoutMs);
  QCOMPARE(sink.messages.size(), 0);
  {
    // The cap is the file's current size, so any growth fails. It is lifted when this block ends,
    // before the checks read config.ini.
    std::optional<FileSizeLimit> limit;
    if (configFull) limit.emplace(static_cast<rlim_t>(QFileInfo(config.path()).size()));
    Button(dialog.get(), "btnStart")->click();
  }

  QCOMPARE(sink.messages.size(), 1);
  if (configFull) {
    QVERIFY2(sink.messages[0].text.startsWith(message), qPrintable(sink.messages[0].text));
    // The message ends with the file's path in the platform's form of separators.
    QVERIFY(sink.messages[0].text.endsWith(QDir::toNativeSeparators(config.path())));
  } else {
    QCOMPARE(sink.messages[0].text, message);
  }
  // Network failure, connect failure and a full config.ini use the error caption. Every other
  // outcome uses the non-error caption.
  const bool failure =
      message == attendance::kNetworkFailureText || message == attendance::kConnectFailedText || configFull;
  QCOMPARE(sink.messages[0].caption, failure ? QStringLiteral("错误") : QStringLiteral("提示"));

  const QStringList inService = scene.service.records();
  const Records onClock = scene.clock.records();
  if (configFull) {
    // With config.ini full, more than `stored` records may already be up before the refusal is
    // learned, so only a lower bound is checked.
    QVERIFY2(inService.size() >= stored, qPrintable(QString::number(inService.size())));
  } else {
    QCOMPARE(inService.size(), stored);
  }
  QCOMPARE(onClock.size(), clockKeeps ? original.size() : std::size_t{0});
  // Whatever the outcome, no record may be both off the clock and missing from the service.
  const QString lost = FindLostRecord(original, inService, onClock);
  QVERIFY2(lost.isEmpty(), qPrintable("lost: " + lost));

  // LastTime never runs ahead of what the service accepted.
  const QString lastTime = config.get("Finger", "LastTime");
  QCOMPARE(lastTime, lastAccepted == 0 ? kEarlyLastTime : LastTimeOf(original[lastAccepted - 1]));
  // LastTime must never be newer than the newest record the service holds.
  if (lastAccepted > 0) QVERIFY(*desk::ParseLastTime(lastTime) <= *NewestStored(inService));

  const int shown = Find<QProgressBar>(dialog.get(), "ProgressBar")->value();
  if (configFull) {
    QVERIFY2(shown >= progress, qPrintable(QString::number(shown)));
  } else {
    QCOMPARE(shown, progress);
  }
  QCOMPARE(WhyNotIdle(dialog.get(), "btnStart"), QString());
}

void AttendanceTransferTest::hostileClock_data() {
  QTest::addColumn<QStringList>("clockArguments");
  QTest::addColumn<HostileEnd>("end");

  const auto fault = [](const QString& name) { return QStringList{QStringLiteral("--fault"), name}; };
  QTest::newRow("batch announces more records than follow") << fault("batch-more=2") << HostileEnd::NothingSent;
  QTest::newRow("batch announces fewer records than follow") << fault("batch-fewer=2") << HostileEnd::NothingSent;
  QTest::newRow("log announced longer than it is") << fault("load-more=1") << HostileEnd::NothingSent;
  QTest::newRow("log announced shorter than it is") << fault("load-fewer=1") << HostileEnd::NothingSent;
  QTest::newRow("records out of time order") << fault("unordered") << HostileEnd::Complete;
  QTest::newRow("records duplicated") << fault("duplicated") << HostileEnd::Complete;
  QTest::newRow("a megabyte without a line feed for records") << fault("megaline") << HostileEnd::NothingSent;
  QTest::newRow("a megabyte without a line feed for the greeting")
      << fault("megaline=HELLO") << HostileEnd::NoConnection;
  QTest::newRow("records drip a byte a second") << fault("drip") << HostileEnd::NothingSent;
  QTest::newRow("greeting drips a byte a second") << fault("drip=HELLO") << HostileEnd::NoConnection;
  QTest::newRow("serial number not UTF-8") << fault("text-not-utf8") << HostileEnd::NothingSent;
  QTest::newRow("texts with a control character") << fault("text-control") << HostileEnd::NothingSent;
  QTest::newRow("a record outside the clock's years") << fault("outside-years") << HostileEnd::NothingSent;
  // The line breaks at each request of a pass in turn: the greeting, the
  // serial number and the version when the dialog connects; then the log
  // (its count, one batch of eight, the end), read once more before the
  // erase (count, batch, end), and the erase, which the result of is not
  // looked at.
  const std::array<HostileEnd, 11> atRequest{
      HostileEnd::NoConnection,    HostileEnd::NothingSent,  HostileEnd::NothingSent,     HostileEnd::NothingSent,
      HostileEnd::NothingSent,     HostileEnd::NothingSent,  HostileEnd::SentKeptOnClock, HostileEnd::SentKeptOnClock,
      HostileEnd::SentKeptOnClock, HostileEnd::CompleteKept, HostileEnd::Complete};
  for (std::size_t k = 0; k < atRequest.size(); ++k) {
    QTest::addRow("line breaks after %zu requests", k)
        << fault(QStringLiteral("hangup-after=%1").arg(k)) << atRequest[k];
  }
}

void AttendanceTransferTest::hostileClock() {
  QFETCH(QStringList, clockArguments);
  QFETCH(HostileEnd, end);

  // A clock that falls silent costs one reply time-out.
  const EnvironmentSetting timeout("MEMBERDESK_CLOCK_TIMEOUT_MS", "2000");
  RecordingSink sink;
  const Records original = EightRecords();
  UploadScenario scene(original, clockArguments);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  scene.config.set("Finger", "LastTime", kEarlyLastTime);
  const QString newest = LastTimeOf(original.back());

  // Covers both opening the dialog and the pass, because a greeting fault hangs while opening.
  QElapsedTimer elapsed;
  elapsed.start();
  const auto dialog = scene.openDialog();
  if (end == HostileEnd::NoConnection) {
    QCOMPARE(sink.texts(), QStringList{attendance::kConnectFailedText});
    QVERIFY(!Button(dialog.get(), "btnStart")->isEnabled());
  } else {
    QCOMPARE(sink.messages.size(), 0);
    Button(dialog.get(), "btnStart")->click();
    // The two complete ends report success; every other end after connecting reports the connect
    // failure.
    const bool complete = end == HostileEnd::Complete || end == HostileEnd::CompleteKept;
    QCOMPARE(sink.texts(), QStringList{complete ? attendance::kTransferCompleteText : attendance::kConnectFailedText});
    QCOMPARE(sink.messages[0].caption, complete ? QStringLiteral("提示") : QStringLiteral("错误"));
    QCOMPARE(WhyNotIdle(dialog.get(), "btnStart"), QString());
  }
  // A hang, not a speed: every fault ends within a few reply time-outs.
  QVERIFY2(elapsed.elapsed() < 30'000, qPrintable(QString::number(elapsed.elapsed())));

  const QStringList inService = scene.service.records();
  const Records onClock = scene.clock.records();
  // All eight go up or none do: no row sends only part of the log.
  const bool sent = end != HostileEnd::NoConnection && end != HostileEnd::NothingSent;
  QCOMPARE(inService.size(), sent ? static_cast<qsizetype>(original.size()) : 0);
  QCOMPARE(scene.config.get("Finger", "LastTime"), sent ? newest : kEarlyLastTime);
  // The clock keeps its records unless the pass completed, and is never
  // erased after one that did not.
  if (end == HostileEnd::Complete) {
    QVERIFY(onClock.empty());
  } else {
    QCOMPARE(onClock, original);
  }
  // The erase is asked for exactly when the pass completed. In CompleteKept the request is lost,
  // so the records stay on the clock.
  const bool eraseAsked = !scene.clock.journal().filter(QStringLiteral("CLEARLOG")).isEmpty();
  QCOMPARE(eraseAsked, end == HostileEnd::Complete || end == HostileEnd::CompleteKept);
  const QString lost = FindLostRecord(original, inService, onClock);
  QVERIFY2(lost.isEmpty(), qPrintable("lost: " + lost));
}

void AttendanceTransferTest::punchDuringUploadKept() {
  RecordingSink sink;
  const Records original = EightRecords();
  UploadScenario scene(original);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  // The extra punch is handed out only from the second log load on. That is the re-read before the
  // erase, so the pass sees a log that changed while it was uploading.
  attendance::SetTimeClockFactory([]() -> std::unique_ptr<attendance::TCZKEM> {
    auto clockWithPunch = std::make_unique<ForwardingClock>();
    clockWithPunch->extraRecord = Record(9, 2024, 3, 14, 18, 0, 0);
    return clockWithPunch;
  });

  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnStart")->click();
  // Both texts come in one message, joined by a line break.
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText + "\n" + attendance::kClockChangedText});
  QCOMPARE(scene.service.records().size(), 8);
  // The simulator never held the extra punch, and the pass did not erase, so its records are
  // unchanged.
  QCOMPARE(scene.clock.records(), original);
  QVERIFY(scene.clock.journal().filter(QStringLiteral("CLEARLOG")).isEmpty());
}

void AttendanceTransferTest::passCannotBeReentered() {
  RecordingSink sink;
  const Records original = EightRecords();
  // A slow service keeps the pass inside its waits long enough for the timer to fire during it.
  UploadScenario scene(original, QStringList{}, QStringList{"--fault", "slow=20"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));

  const auto running = scene.openDialog();
  const auto other = scene.openDialog();  // holds the current instance, which the pass uses

  // Acts once, from inside the event loop that waits on an upload request.
  bool acted = false;
  QStringList enabledDuringPass;
  bool closeRefused = false;
  // An interval of 0 fires on every turn of the event loop the pass spins while it waits.
  QTimer poke;
  poke.setInterval(0);
  QObject::connect(&poke, &QTimer::timeout, [&] {
    // Waits until two records have gone up, so the pass is surely running when the buttons are
    // pressed.
    if (acted || Find<QProgressBar>(running.get(), "ProgressBar")->value() < 2) return;
    acted = true;
    for (QWidget* dialog : {static_cast<QWidget*>(running.get()), static_cast<QWidget*>(other.get())}) {
      for (const char* name : {"btnStart", "btnClearSLog", "btnClearAdmin", "btnReadTime", "Button7"}) {
        QPushButton* button = Button(dialog, name);
        if (button->isEnabled()) enabledDuringPass.append(name);
        // Disabled buttons are clicked as well, so that a click which a disabled button ignores is
        // also exercised.
        button->click();
      }
      dialog->close();
    }
    // Both dialogs must still be visible after close(), or a close sequence could have run during
    // the pass.
    closeRefused = running->isVisible() && other->isVisible();
  });
  poke.start();
  Button(running.get(), "btnStart")->click();
  poke.stop();

  QVERIFY(acted);
  QCOMPARE(enabledDuringPass, QStringList{});
  QVERIFY(closeRefused);
  QCOMPARE(sink.texts(), QStringList{attendance::kTransferCompleteText});
  // One login check plus eight uploads: the clicks started no second pass.
  QCOMPARE(scene.service.requestTargets().size(), 1 + 8);
  QCOMPARE(scene.service.records().size(), 8);
  const QStringList journal = scene.clock.journal();
  QCOMPARE(journal.filter(QStringLiteral("CLEARLOG")).size(), 1);
  // APPLY comes only from a close sequence, so its absence shows neither close went through.
  QVERIFY(journal.filter(QStringLiteral("APPLY")).isEmpty());  // no close sequence ran
  QVERIFY(scene.clock.records().empty());
  // Unlocked again afterwards.
  QVERIFY(Button(other.get(), "btnStart")->isEnabled());
  QVERIFY(Button(other.get(), "btnClearSLog")->isEnabled());
}

void AttendanceTransferTest::dialogsSideBySide() {
  RecordingSink sink;
  ClockScenario scene(QStringList{});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  QWidget owner;

  // The dialog is created as a child of `owner`, so findChildren can see it.
  attendance::ShowAttendanceDialog(&owner, scene.config.store());
  QCOMPARE(owner.findChildren<TForm3*>().size(), 1);
  QVERIFY(WaitForConnection(owner.findChildren<TForm3*>()[0]));
  const auto firstInstance = attendance::CurrentTimeClock();
  attendance::ShowAttendanceDialog(&owner, scene.config.store());
  const QList<TForm3*> dialogs = owner.findChildren<TForm3*>();
  QCOMPARE(dialogs.size(), 2);
  QVERIFY(WaitForConnection(dialogs[1]));
  QVERIFY(dialogs[0]->isVisible() && dialogs[1]->isVisible());
  // Each press creates a new time clock instance instead of sharing the first one.
  QVERIFY(attendance::CurrentTimeClock() != firstInstance);
  for (TForm3* dialog : dialogs) {
    QCOMPARE(dialog->windowTitle(), QStringLiteral("读取考勤数据"));
    QCOMPARE(dialog->size(), QSize(490, 325));
    QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(Find<QTabWidget>(dialog, "PageControl1")->currentWidget(), Find<QWidget>(dialog, "TabData"));
    // The layout is pinned: a 490 by 325 window with a progress bar 449 pixels wide.
    QCOMPARE(Find<QProgressBar>(dialog, "ProgressBar")->width(), 449);
  }

  dialogs[0]->close();
  QVERIFY(!dialogs[0]->isVisible());
  // Closing only hides the dialog; it stays a child of `owner`.
  QCOMPARE(owner.findChildren<TForm3*>().size(), 2);  // hidden, not destroyed
  // Even so, the close sequence reaches the clock, with ApplyChanges on machine 1 and the flag set
  // on machine 1.
  QVERIFY(scene.clock.process().waitForJournalLine(QStringLiteral("APPLY 1")));
  QVERIFY(scene.clock.process().waitForJournalLine(QStringLiteral("ENABLE 1 1")));
  QCOMPARE(sink.messages.size(), 0);
}

void AttendanceTransferTest::closedDialogLetGoAtTheNextPress() {
  RecordingSink sink;
  ClockScenario scene(QStringList{});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  QWidget owner;
  for (int press = 0; press < 2; ++press) {
    attendance::ShowAttendanceDialog(&owner, scene.config.store());
    // Waits on the newest dialog each time, so both dialogs have connected before one is closed.
    QVERIFY(WaitForConnection(owner.findChildren<TForm3*>().last()));
  }
  const QList<TForm3*> dialogs = owner.findChildren<TForm3*>();
  QCOMPARE(dialogs.size(), 2);
  const QPointer<TForm3> closed = dialogs[0];
  const QPointer<TForm3> open = dialogs[1];
  // Closing only hides the dialog, so it stays a child until the next press.
  closed->close();

  // This press removes the closed dialog. QTRY_VERIFY keeps polling, so the deletion need not
  // happen inside the call itself.
  attendance::ShowAttendanceDialog(&owner, scene.config.store());
  QTRY_VERIFY(closed.isNull());
  QVERIFY(!open.isNull() && open->isVisible());
  // Two children remain: the dialog still open and the one just created.
  QCOMPARE(owner.findChildren<TForm3*>().size(), 2);
  QCOMPARE(sink.messages.size(), 0);
}

QTEST_MAIN(AttendanceTransferTest)
#include "tst_attendance_transfer.moc"
