// SPDX-License-Identifier: MIT
#include "attendance_fixture.h"

#include "attendance/transfer.h"

#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <utility>

namespace attendance_test {

// Builds the simulator's whole starting state here rather than letting it seed itself. With `demo`
// set, the state gets two users, user 1 as the only administrator, three fingerprint entries and
// one management record. The attendance records come only from `records`.
Clock::Clock(const std::vector<clocksim::AttendanceRecord>& records, const QStringList& arguments, bool demo) {
  clocksim::ClockState state;
  if (demo) {
    state.users = {{1, "张伟"}, {2, "王芳"}};
    state.administrators = {1};
    // Two of the three entries start with 1. deleteFingerprint relies on this: it expects 3
    // entries left when nothing is removed and 1 after number 1 is deleted.
    state.fingerprints = {{1, 6}, {1, 1}, {2, 6}};
    state.managementRecords = {{1, 6, {2024, 3, 1, 9, 10, 0}}};
  }
  // Assigned after the demo block and whatever `demo` is, so the clock holds exactly the caller's
  // records. An empty vector gives a clock with no records.
  state.records = records;
  process_ = std::make_unique<testsupport::ClocksimProcess>(testsupport::ClocksimProcess::Holding(std::move(state)),
                                                            arguments);
}

// Leaves the state to the simulator's own arguments, such as --seed-demo.
Clock::Clock(const QStringList& arguments) : process_(std::make_unique<testsupport::ClocksimProcess>(arguments)) {}

// Reads the state afresh on each call. When it cannot be read, the result is an empty vector,
// which looks the same as a clock whose log was erased.
std::vector<clocksim::AttendanceRecord> Clock::records() const {
  const auto now = process_->state();
  return now ? now->records : std::vector<clocksim::AttendanceRecord>{};
}

// `store_` takes its path from `directory_`. The header declares `directory_` first, so the
// temporary folder exists before the store is built. Swapping the two declarations would hand the
// store a path from an unconstructed QTemporaryDir.
Config::Config() : store_(directory_.path()) {}

// Writes both service URLs, the company, the user name and the password. The password is stored as
// PasswordDigest("demo"), which is the digest the login test compares against the request query.
void Config::pointAt(const DeskServiceProcess& service) const {
  set(QStringLiteral("System"), QStringLiteral("CheckLoginUrl"), service.url(QStringLiteral("/checklogin")));
  set(QStringLiteral("System"), QStringLiteral("AttendanceUrl"), service.url(QStringLiteral("/attendance")));
  set(QStringLiteral("System"), QStringLiteral("Company"), QStringLiteral("演示公司"));
  set(QStringLiteral("System"), QStringLiteral("UserName"), QStringLiteral("demo"));
  set(QStringLiteral("System"), QStringLiteral("Password"), desk::PasswordDigest(QStringLiteral("demo")));
}

// Always sets MachineNumber to 1. A test that needs another machine number must set it after this
// call, as closeSequence does.
void Config::pointAt(int clockPort) const {
  set(QStringLiteral("Finger"), QStringLiteral("Type"), QStringLiteral("TCP/IP"));
  set(QStringLiteral("Finger"), QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
  set(QStringLiteral("Finger"), QStringLiteral("IPPort"), QString::number(clockPort));
  set(QStringLiteral("Finger"), QStringLiteral("MachineNumber"), QStringLiteral("1"));
}

// Writes go straight into config.ini through the store. A dialog opened afterwards therefore reads
// them, while a dialog already open reads only what it reads later.
void Config::set(const QString& section, const QString& key, const QString& value) const {
  store_.WriteConfigValue(section, key, value);
}

QString Config::get(const QString& section, const QString& key) const { return store_.ReadConfigValue(section, key); }

// The dialog has no parent, so the returned unique_ptr is its only owner. The result of
// WaitForConnection is ignored, so a dialog that never tried to connect within the bound is still
// returned; callers check what they need.
std::unique_ptr<attendance::TForm3> OpenDialog(const Config& config, int timeoutMs) {
  auto options = desk::AttendanceClientOptions();
  options.timeoutMs = timeoutMs;
  auto dialog = std::make_unique<attendance::TForm3>(nullptr, config.store(), options);
  dialog->show();
  WaitForConnection(dialog.get());
  return dialog;
}

// qWaitFor keeps the event loop turning while it polls, so the dialog's connection attempt can
// run. It gives up after 20000 ms and then returns false.
bool WaitForConnection(const attendance::TForm3* dialog) {
  return QTest::qWaitFor([dialog] { return dialog->hasAttemptedConnection(); }, 20000);
}

// `clock` is declared before `config`, so the simulator is already started when its port is
// written into config.ini.
ClockScenario::ClockScenario(const QStringList& clockArguments) : clock(clockArguments) {
  config.pointAt(clock.port());
}

ClockScenario::ClockScenario(const std::vector<clocksim::AttendanceRecord>& records, const QStringList& clockArguments,
                             bool demo)
    : clock(records, clockArguments, demo) {
  config.pointAt(clock.port());
}

// The base constructor has already pointed config.ini at the clock. `service` is built after the
// base, so its URLs exist when the body writes them.
UploadScenario::UploadScenario(const QStringList& clockArguments, const QStringList& serviceArguments)
    : ClockScenario(clockArguments), service(serviceArguments) {
  config.pointAt(service);
}

UploadScenario::UploadScenario(const std::vector<clocksim::AttendanceRecord>& records,
                               const QStringList& clockArguments, const QStringList& serviceArguments)
    : ClockScenario(records, clockArguments), service(serviceArguments) {
  config.pointAt(service);
}

// Reports the clock's error while the clock is not ready, because a service error matters only
// once the clock has started.
QString UploadScenario::errorText() const {
  return ClockScenario::ready() ? service.errorText() : ClockScenario::errorText();
}

QPushButton* Button(QWidget* dialog, const char* name) { return Find<QPushButton>(dialog, name); }

QString StatusLine(QWidget* dialog) { return Find<QLabel>(dialog, "StatusPanel0")->text(); }

// Collects each reason the dialog still looks busy. For example, a status line reading "Uploading"
// with btnStart disabled gives `status line "Uploading", btnStart disabled`, while an idle dialog
// gives an empty string.
QString WhyNotIdle(QWidget* dialog, const char* button) {
  QStringList busy;
  if (!StatusLine(dialog).isEmpty()) busy.append(QStringLiteral("status line \"%1\"").arg(StatusLine(dialog)));
  if (!Button(dialog, button)->isEnabled()) busy.append(QStringLiteral("%1 disabled").arg(QLatin1String(button)));
  return busy.join(QStringLiteral(", "));
}

// Lets the system pick a free loopback port, reads it, then closes the server, so nothing listens
// on that port when it is returned.
int ClosedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  const int port = server.serverPort();
  server.close();
  return port;
}

clocksim::AttendanceRecord Record(int enrollNumber, int year, int month, int day, int hour, int minute, int second) {
  return {enrollNumber, {year, month, day, hour, minute, second}};
}

// Uses the same text form the client sends. The service's stored records and FindLostRecord
// compare against this text.
QString Text(const clocksim::AttendanceRecord& record) {
  return attendance::RecordText({record.enrollNumber, record.time});
}

// Dereferences RecordTime's result without checking it, so the record's time must be a valid date
// and time.
QString LastTimeOf(const clocksim::AttendanceRecord& record) {
  return desk::FormatLastTime(*attendance::RecordTime(record.time));
}

// A record counts as kept when an equal record is still on the clock, or when its text is among
// the stored texts. Equal records in `original` are therefore all covered by a single copy. The
// result is the text of the first record that is in neither place.
QString FindLostRecord(const std::vector<clocksim::AttendanceRecord>& original, const QStringList& stored,
                       const std::vector<clocksim::AttendanceRecord>& onClock) {
  for (const auto& record : original) {
    const bool kept = std::find(onClock.begin(), onClock.end(), record) != onClock.end();
    if (!kept && !stored.contains(Text(record))) return Text(record);
  }
  return {};
}

// Each text must split into exactly seven fields on '|': the enroll number and then year, month,
// day, hour, minute and second. Any other text is skipped, as is any time RecordTime rejects. For
// example, "15|2014|3|7|8|5|9" gives 2014-03-07 08:05:09.
std::optional<QDateTime> NewestStored(const QStringList& stored) {
  std::optional<QDateTime> newest;
  for (const QString& text : stored) {
    const QStringList fields = text.split(QLatin1Char('|'));
    if (fields.size() != 7) continue;
    const attendance::ClockTime time{fields[1].toInt(), fields[2].toInt(), fields[3].toInt(),
                                     fields[4].toInt(), fields[5].toInt(), fields[6].toInt()};
    const auto at = attendance::RecordTime(time);
    if (at && (!newest || *at > *newest)) newest = at;
  }
  return newest;
}

ForwardingClock::ForwardingClock() : inner_(attendance::CreateTimeClock()) {}

// This method and the ones after it append their name and arguments to `calls` before forwarding.
// The list therefore shows calls in order even when the inner clock fails them.
bool ForwardingClock::WipeAdministrators(int machine) {
  calls->append(QStringLiteral("WipeAdministrators %1").arg(machine));
  return inner_->WipeAdministrators(machine);
}

bool ForwardingClock::RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) {
  calls->append(
      QStringLiteral("RemoveFingerEntry %1 %2 %3 %4").arg(machine).arg(fingerNumber).arg(backupNumber).arg(machine2));
  return inner_->RemoveFingerEntry(machine, fingerNumber, backupNumber, machine2);
}

// `loads_` is counted only when `extraRecord` is set, because of short-circuit evaluation.
// extraPending_ is recomputed on every load. With an extra record, the first load gives loads_ 1
// and nothing pending; the second load gives 2, and the extra is pending. A transfer pass reads
// the log again before erasing, so the extra shows up only in that re-read.
bool ForwardingClock::LoadAttendanceLog(int machine) {
  calls->append(QStringLiteral("LoadAttendanceLog %1").arg(machine));
  extraPending_ = extraRecord && ++loads_ >= 2;
  return inner_->LoadAttendanceLog(machine);
}

bool ForwardingClock::SetDeviceFlag(int machine, bool flag) {
  calls->append(QStringLiteral("SetDeviceFlag %1 %2").arg(machine).arg(flag ? 1 : 0));
  return inner_->SetDeviceFlag(machine, flag);
}

bool ForwardingClock::ReadClock(int machine, attendance::ClockTime& time) {
  calls->append(QStringLiteral("ReadClock %1").arg(machine));
  return inner_->ReadClock(machine, time);
}

bool ForwardingClock::ReadSerialText(int machine, std::string& text) {
  calls->append(QStringLiteral("ReadSerialText %1").arg(machine));
  return inner_->ReadSerialText(machine, text);
}

bool ForwardingClock::ReadVersionText(int machine, std::string& text) {
  calls->append(QStringLiteral("ReadVersionText %1").arg(machine));
  return inner_->ReadVersionText(machine, text);
}

bool ForwardingClock::WipeAttendanceLog(int machine) {
  calls->append(QStringLiteral("WipeAttendanceLog %1").arg(machine));
  return inner_->WipeAttendanceLog(machine);
}

bool ForwardingClock::OpenSerialLink(int comPort, int machine, int baudRate) {
  calls->append(QStringLiteral("OpenSerialLink %1 %2 %3").arg(comPort).arg(machine).arg(baudRate));
  return inner_->OpenSerialLink(comPort, machine, baudRate);
}

bool ForwardingClock::OpenNetworkLink(const std::string& address, int port) {
  calls->append(QStringLiteral("OpenNetworkLink %1 %2").arg(QString::fromStdString(address)).arg(port));
  return inner_->OpenNetworkLink(address, port);
}

void ForwardingClock::CloseLink() {
  calls->append(QStringLiteral("CloseLink"));
  inner_->CloseLink();
}

bool ForwardingClock::ApplyChanges(int machine) {
  calls->append(QStringLiteral("ApplyChanges %1").arg(machine));
  return inner_->ApplyChanges(machine);
}

bool ForwardingClock::WriteClock(int machine, const attendance::ClockTime& time) {
  calls->append(QStringLiteral("WriteClock %1").arg(machine));
  return inner_->WriteClock(machine, time);
}

bool ForwardingClock::WipeManagementLog(int machine) {
  calls->append(QStringLiteral("WipeManagementLog %1").arg(machine));
  return inner_->WipeManagementLog(machine);
}

// The inner clock's records come first. Once they run out, the pending extra record is handed out
// exactly once, and after that the method returns false.
bool ForwardingClock::NextAttendanceRecord(int machine, int& enrollNumber, attendance::ClockTime& time) {
  if (inner_->NextAttendanceRecord(machine, enrollNumber, time)) return true;
  if (!extraPending_) return false;
  extraPending_ = false;
  enrollNumber = extraRecord->enrollNumber;
  time = extraRecord->time;
  return true;
}

// Not noted in `calls`, unlike every other forwarded call.
bool ForwardingClock::LinkLost() const { return inner_->LinkLost(); }

}  // namespace attendance_test
