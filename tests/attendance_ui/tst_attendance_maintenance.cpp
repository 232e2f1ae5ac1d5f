// SPDX-License-Identifier: MIT
// The attendance dialog's second page against the time clock simulator:
// reading and setting the clock, deleting a fingerprint, the three erase
// buttons, and the close sequence.
#include "attendance/maintenance.h"
#include "attendance/ui/form3.h"
#include "attendance_fixture.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QtTest>

using namespace attendance_test;

namespace {

// The time the dialog shows is split across two edits and is joined here for comparison.
QDateTime ShownTime(QWidget* dialog) {
  return QDateTime(Find<QDateEdit>(dialog, "txtDate")->date(), Find<QTimeEdit>(dialog, "txtTime")->time());
}

// The simulator's current time as its state computes it, so that time is not taken from this
// process's clock.
QDateTime ClockShows(const clocksim::ClockState& state) {
  const attendance::ClockTime now = clocksim::ClockNow(state);
  return QDateTime(QDate(now.year, now.month, now.day), QTime(now.hour, now.minute, now.second));
}

// Held beside the demo users and fingerprints (Clock's `demo`).
std::vector<clocksim::AttendanceRecord> DemoRecords() {
  // Two punches, by users 1 and 2, so the demo state has attendance records to erase.
  return {Record(1, 2024, 3, 4, 8, 1, 0), Record(2, 2024, 3, 4, 8, 2, 0)};
}

// Throws from one operation, as a failed component call does.
class ThrowingClock : public ForwardingClock {
 public:
  // Only ReadClock and ApplyChanges look at `operation_`. Every other call is passed through.
  explicit ThrowingClock(QString operation) : operation_(std::move(operation)) {}
  // Throws before forwarding, so a failed read never reaches the simulator.
  bool ReadClock(int machine, attendance::ClockTime& time) override {
    if (operation_ == "ReadClock") throw attendance::DeviceError("ReadClock failed");
    return ForwardingClock::ReadClock(machine, time);
  }
  // Forwards first and throws afterwards. The call is therefore noted in `calls` and carried out,
  // which lets componentErrorShownAsPlainMessage check that the close sequence carried on past the
  // throw.
  bool ApplyChanges(int machine) override {
    ForwardingClock::ApplyChanges(machine);
    if (operation_ == "ApplyChanges") throw attendance::DeviceError("ApplyChanges failed");
    return true;
  }

 private:
  QString operation_;
};

}  // namespace

class AttendanceMaintenanceTest : public QObject {
  Q_OBJECT

 private slots:
  // Clears any factory a test installed, so the next test function does not build a device left
  // over from the previous one.
  void cleanup() { attendance::SetTimeClockFactory({}); }

  void readAndSetClock();
  void readFailureKeepsSaveEnabled();
  void clockRefusesNewTime();
  void deleteFingerprint_data();
  void deleteFingerprint();
  void erase_data();
  void erase();
  void closeSequence_data();
  void closeSequence();
  void componentErrorShownAsPlainMessage();
};

void AttendanceMaintenanceTest::readAndSetClock() {
  RecordingSink sink;
  ClockScenario scene(QStringList{});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const auto dialog = scene.openDialog();

  // Nothing to save before the clock has been read.
  QVERIFY(!Button(dialog.get(), "btnSaveTime")->isEnabled());
  // Reading must succeed without any message and is what enables btnSaveTime.
  Button(dialog.get(), "btnReadTime")->click();
  QCOMPARE(sink.messages.size(), 0);
  QVERIFY(Button(dialog.get(), "btnSaveTime")->isEnabled());
  QCOMPARE(WhyNotIdle(dialog.get(), "btnReadTime"), QString());
  // The clock runs on; what was shown was its time when read.
  const qint64 lag = ShownTime(dialog.get()).secsTo(ClockShows(*scene.clock.state()));
  QVERIFY2(lag >= 0 && lag < 120, qPrintable(QString::number(lag)));

  // 29 February checks that a leap day survives the round trip. The journal line below shows the
  // machine number followed by the six fields in order.
  Find<QDateEdit>(dialog.get(), "txtDate")->setDate(QDate(2020, 2, 29));
  Find<QTimeEdit>(dialog.get(), "txtTime")->setTime(QTime(12, 34, 56));
  Button(dialog.get(), "btnSaveTime")->click();
  QCOMPARE(sink.texts(), QStringList{QStringLiteral("设置考勤机时间成功！")});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
  QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Warning);
  QVERIFY(scene.clock.journal().contains(QStringLiteral("SETTIME 1 2020 2 29 12 34 56")));
  QCOMPARE(WhyNotIdle(dialog.get(), "btnSaveTime"), QString());

  // A second read starts from the time just set, proving the simulator took it.
  Button(dialog.get(), "btnReadTime")->click();
  const qint64 sinceSet = QDateTime(QDate(2020, 2, 29), QTime(12, 34, 56)).secsTo(ShownTime(dialog.get()));
  QVERIFY2(sinceSet >= 0 && sinceSet < 120, qPrintable(QString::number(sinceSet)));
}

void AttendanceMaintenanceTest::readFailureKeepsSaveEnabled() {
  RecordingSink sink;
  ClockScenario scene(QStringList{});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnReadTime")->click();
  QVERIFY(Button(dialog.get(), "btnSaveTime")->isEnabled());

  // Stopping the simulator makes the next read fail on a link that was working.
  scene.clock.process().stop();
  Button(dialog.get(), "btnReadTime")->click();
  QCOMPARE(sink.texts(), QStringList{attendance::kReadClockFailedText});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  // The earlier successful read enabled saving, and a failed read does not take that back.
  QVERIFY(Button(dialog.get(), "btnSaveTime")->isEnabled());
  QCOMPARE(WhyNotIdle(dialog.get(), "btnReadTime"), QString());
}

void AttendanceMaintenanceTest::clockRefusesNewTime() {
  RecordingSink sink;
  // With this fault the simulator refuses to set its time, and the save fails.
  ClockScenario scene(QStringList{"--fault", "clock-readonly"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const auto dialog = scene.openDialog();
  Button(dialog.get(), "btnReadTime")->click();
  Button(dialog.get(), "btnSaveTime")->click();
  QCOMPARE(sink.texts(), QStringList{QStringLiteral("设置考勤机时间失败，请稍后重试！")});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Error);
  // The refusal leaves the button enabled, so the user can try again.
  QVERIFY(Button(dialog.get(), "btnSaveTime")->isEnabled());
}

// `fingerprintsLeft` counts the demo state's three entries after the click. `applied` tells
// whether "APPLY 1" reached the journal.
void AttendanceMaintenanceTest::deleteFingerprint_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("answer");
  QTest::addColumn<QStringList>("messages");
  QTest::addColumn<int>("fingerprintsLeft");
  QTest::addColumn<bool>("applied");

  const QString ask = attendance::kRemoveFingerConfirmation;
  // Empty or non-numeric text is rejected before any question is asked, so only one message
  // appears and the clock is never called.
  QTest::newRow("empty") << "" << true << QStringList{attendance::kFingerNumberEmptyText} << 3 << false;
  QTest::newRow("not a number") << "1a" << true << QStringList{QStringLiteral("指纹号 \"1a\" 不是有效的整数")} << 3
                                << false;
  QTest::newRow("cancelled") << "1" << false << QStringList{ask} << 3 << false;
  // Number 1 removes both entries under 1, leaving 1 of the 3.
  QTest::newRow("present") << "1" << true << QStringList{ask, QStringLiteral("删除指纹成功！")} << 1 << true;
  // 42 matches no entry, so the confirmation is followed by the failure message and no APPLY.
  QTest::newRow("absent") << "42" << true
                          << QStringList{ask, QStringLiteral("删除指纹失败，请确认指纹号正确并稍后重试！")} << 3
                          << false;
}

void AttendanceMaintenanceTest::deleteFingerprint() {
  QFETCH(QString, typed);
  QFETCH(bool, answer);
  QFETCH(QStringList, messages);
  QFETCH(int, fingerprintsLeft);
  QFETCH(bool, applied);

  RecordingSink sink;
  // The one answer the sink gives, which is the reply to the confirmation.
  sink.answers = {answer};
  ClockScenario scene(DemoRecords(), QStringList{}, true);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  const auto dialog = scene.openDialog();
  Find<QLineEdit>(dialog.get(), "txtFingerNo")->setText(typed);
  QCOMPARE(Find<QLineEdit>(dialog.get(), "txtFingerNo")->toolTip(), QStringLiteral("请输入指纹号（数字）"));
  Button(dialog.get(), "Button7")->click();

  QCOMPARE(sink.texts(), messages);
  // Two messages mean the confirmation was asked and answered with OK.
  if (messages.size() == 2) {
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Question);
    QCOMPARE(sink.messages[0].buttons, desk::MessageButtons::OkCancel);
    QCOMPARE(sink.messages[1].caption, applied ? QStringLiteral("提示") : QStringLiteral("错误"));
  }
  QCOMPARE(static_cast<int>(scene.clock.state()->fingerprints.size()), fingerprintsLeft);
  const QStringList journal = scene.clock.journal();
  QCOMPARE(journal.contains(QStringLiteral("APPLY 1")), applied);
  // The delete request reaches the clock only after an OK. Its journal line carries machine 1, the
  // typed number, 0 and machine 1 again, whether or not the number exists.
  if (messages.size() < 2) QVERIFY(journal.filter(QStringLiteral("DELFINGER")).isEmpty());
  if (messages.size() == 2) QVERIFY(journal.contains(QStringLiteral("DELFINGER 1 %1 0 1").arg(typed)));
  QCOMPARE(WhyNotIdle(dialog.get(), "Button7"), QString());
}

void AttendanceMaintenanceTest::erase_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("kind");
  QTest::addColumn<bool>("answer");
  QTest::addColumn<bool>("emptyClock");
  QTest::addColumn<QString>("outcome");  // empty: cancelled

  // Each button is paired with its erase kind. The loop below adds three rows for each button,
  // nine rows in all.
  const struct {
    const char* button;
    attendance::EraseKind kind;
  } buttons[] = {{"btnClearAdmin", attendance::EraseKind::Administrators},
                 {"btnClearGLog", attendance::EraseKind::ManagementLog},
                 {"btnClearSLog", attendance::EraseKind::AttendanceLog}};
  for (const auto& row : buttons) {
    const auto& texts = attendance::TextsFor(row.kind);
    // Passed as int because the data column is declared as int.
    const int kind = static_cast<int>(row.kind);
    QTest::addRow("%s cancelled", row.button) << row.button << kind << false << false << QString();
    QTest::addRow("%s erased", row.button) << row.button << kind << true << false << texts.success;
    QTest::addRow("%s nothing to erase", row.button) << row.button << kind << true << true << texts.empty;
  }
}

void AttendanceMaintenanceTest::erase() {
  QFETCH(QString, button);
  QFETCH(int, kind);
  QFETCH(bool, answer);
  QFETCH(bool, emptyClock);
  QFETCH(QString, outcome);
  const auto& texts = attendance::TextsFor(static_cast<attendance::EraseKind>(kind));

  RecordingSink sink;
  sink.answers = {answer};
  // An empty clock also drops the demo state, so nothing at all is left for the chosen erase to
  // remove.
  ClockScenario scene(emptyClock ? std::vector<clocksim::AttendanceRecord>{} : DemoRecords(), QStringList{},
                      !emptyClock);
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  // Taken before the dialog connects, so a cancelled erase can be compared against the untouched
  // state.
  const clocksim::ClockState before = *scene.clock.state();
  const auto dialog = scene.openDialog();
  Button(dialog.get(), qPrintable(button))->click();

  // The confirmation always comes first. A second message appears only when the erase was answered
  // with OK.
  QStringList expected{texts.confirmation};
  if (!outcome.isEmpty()) expected << outcome;
  QCOMPARE(sink.texts(), expected);
  QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
  QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Question);
  if (!outcome.isEmpty()) {
    QCOMPARE(sink.messages[1].caption, QStringLiteral("提示"));
    QCOMPARE(sink.messages[1].icon, desk::MessageIcon::Warning);
  }
  const clocksim::ClockState after = *scene.clock.state();
  // Only the success outcome counts as erased. The "nothing to erase" outcome leaves no APPLY in
  // the journal.
  const bool erased = outcome == texts.success;
  QCOMPARE(scene.clock.journal().contains(QStringLiteral("APPLY 1")), erased);
  if (outcome.isEmpty()) {
    QCOMPARE(FormatState(after), FormatState(before));
    QCOMPARE(scene.clock.journal().size(), 3);  // HELLO, SERIAL, VERSION: nothing after the Cancel
  }
  // Each button empties only its own part: each check holds true for its button and false for the
  // other two.
  if (erased) {
    QVERIFY(after.administrators.empty() == (button == "btnClearAdmin"));
    QVERIFY(after.managementRecords.empty() == (button == "btnClearGLog"));
    QVERIFY(after.records.empty() == (button == "btnClearSLog"));
  }
  QCOMPARE(WhyNotIdle(dialog.get(), qPrintable(button)), QString());
}

void AttendanceMaintenanceTest::closeSequence_data() {
  QTest::addColumn<bool>("connects");
  QTest::newRow("connected") << true;
  QTest::newRow("connection failed") << false;
}

void AttendanceMaintenanceTest::closeSequence() {
  QFETCH(bool, connects);

  RecordingSink sink;
  // The simulator runs as machine 3, so calls that use the configured number can be told apart
  // from ones that use a fixed 1.
  ClockScenario scene(QStringList{"--machine", "3"});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  // pointAt resets MachineNumber to 1, so the next line must come after it to set 3 again.
  if (!connects) scene.config.pointAt(ClosedPort());
  scene.config.set("Finger", "MachineNumber", "3");
  auto calls = std::make_shared<QStringList>();
  // Every dialog built from now on gets a ForwardingClock that shares one call list, so the test
  // sees the calls even when no simulator answers.
  attendance::SetTimeClockFactory([calls]() -> std::unique_ptr<attendance::TCZKEM> {
    auto device = std::make_unique<ForwardingClock>();
    device->calls = calls;
    return device;
  });
  const auto dialog = scene.openDialog();
  // A failed connection shows exactly one message while the dialog opens.
  QCOMPARE(sink.messages.size(), connects ? 0 : 1);
  // Clearing here leaves only the calls made by closing.
  sink.clear();
  calls->clear();

  dialog->close();
  QVERIFY(!dialog->isVisible());
  QCOMPARE(sink.messages.size(), 0);
  // The close sequence is the same whether or not the link ever opened. ApplyChanges uses machine
  // 1 while SetDeviceFlag uses the configured 3.
  QCOMPARE(*calls, (QStringList{"ApplyChanges 1", "SetDeviceFlag 3 1", "CloseLink"}));
  if (connects) {
    // The simulator writes its journal in its own time, so the test waits for the closing line
    // before reading the last three lines.
    QVERIFY(scene.clock.process().waitForJournalLine(QStringLiteral("BYE 0")));
    const QStringList journal = scene.clock.journal();
    QCOMPARE(journal.mid(journal.size() - 3), (QStringList{"APPLY 1", "ENABLE 3 1", "BYE 0"}));
  }
}

void AttendanceMaintenanceTest::componentErrorShownAsPlainMessage() {
  RecordingSink sink;
  ClockScenario scene(QStringList{});
  QVERIFY2(scene.ready(), qPrintable(scene.errorText()));
  QString operation = QStringLiteral("ReadClock");
  auto calls = std::make_shared<QStringList>();
  // `operation` is captured by reference, so changing it later affects every device built after
  // the change. Each openDialog builds a new device.
  attendance::SetTimeClockFactory([&operation, calls]() -> std::unique_ptr<attendance::TCZKEM> {
    auto device = std::make_unique<ThrowingClock>(operation);
    device->calls = calls;
    return device;
  });
  const auto reading = scene.openDialog();
  Button(reading.get(), "btnReadTime")->click();
  // The exception's text is shown as it is, with the error caption.
  QCOMPARE(sink.texts(), QStringList{QStringLiteral("ReadClock failed")});
  QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  QCOMPARE(WhyNotIdle(reading.get(), "btnReadTime"), QString());
  // Saving stays disabled because no read has succeeded yet.
  QVERIFY(!Button(reading.get(), "btnSaveTime")->isEnabled());

  // On close the error is swallowed and the sequence goes on.
  operation = QStringLiteral("ApplyChanges");
  // The second dialog's device throws from ApplyChanges, which the close sequence calls first.
  const auto closing = scene.openDialog();
  sink.clear();
  calls->clear();
  closing->close();
  QCOMPARE(sink.messages.size(), 0);
  // The remaining two calls still follow the throwing ApplyChanges.
  QCOMPARE(*calls, (QStringList{"ApplyChanges 1", "SetDeviceFlag 1 1", "CloseLink"}));
}

QTEST_MAIN(AttendanceMaintenanceTest)
#include "tst_attendance_maintenance.moc"
