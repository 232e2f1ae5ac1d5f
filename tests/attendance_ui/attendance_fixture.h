// SPDX-License-Identifier: MIT
// Shared pieces of the attendance dialog tests: a message sink that records
// and answers, a config.ini in a temporary folder pointed at the simulators,
// a time clock simulator started from a state the test writes, the start most
// tests share (clock, demo service, config.ini, dialog), and the check that no
// attendance record went missing.
#pragma once

#include "attendance/device.h"
#include "attendance/ui/form3.h"
#include "clocksim_process.h"
#include "desk/config.h"
#include "desk/messages.h"
#include "deskservice_process.h"
#include "recording_sink.h"

#include <QList>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace attendance_test {

using testsupport::RecordingSink;

// A time clock simulator holding `records` (and the demo users and
// fingerprints when `demo` is set), with the extra arguments given.
class Clock {
 public:
  explicit Clock(const std::vector<clocksim::AttendanceRecord>& records, const QStringList& arguments = {},
                 bool demo = false);
  // Seeded by the simulator itself (--seed-demo, --seed-records N, ...).
  explicit Clock(const QStringList& arguments);

  testsupport::ClocksimProcess& process() { return *process_; }
  int port() const { return process_->port(); }
  bool ready() const { return process_->isReady(); }
  QString errorText() const { return process_->errorText(); }
  // The clock's attendance records as its state file holds them now.
  std::vector<clocksim::AttendanceRecord> records() const;
  std::optional<clocksim::ClockState> state() const { return process_->state(); }
  QStringList journal() const { return process_->journal(); }

 private:
  std::unique_ptr<testsupport::ClocksimProcess> process_;
};

// config.ini in a folder of its own.
class Config {
 public:
  Config();
  const desk::ConfigStore& store() const { return store_; }
  QString path() const { return store_.filePath(); }

  // CheckLoginUrl, AttendanceUrl and the demo service's login.
  void pointAt(const DeskServiceProcess& service) const;
  // The network link to 127.0.0.1:port, machine 1.
  void pointAt(int clockPort) const;
  void set(const QString& section, const QString& key, const QString& value) const;
  QString get(const QString& section, const QString& key) const;

 private:
  QTemporaryDir directory_;
  desk::ConfigStore store_;
};

// Bounds each request the dialog sends to the service; the service answers on
// loopback, so only a row that wants the time-out passes a shorter one.
inline constexpr int kClientTimeoutMs = 15000;

// The dialog on `config`, shown, drawn and its connection to the clock tried.
std::unique_ptr<attendance::TForm3> OpenDialog(const Config& config, int timeoutMs = kClientTimeoutMs);
// Waits (bounded) until a shown dialog has tried to connect; false when it
// did not.
bool WaitForConnection(const attendance::TForm3* dialog);

// The start most dialog tests share: a time clock simulator and a config.ini
// pointed at it. Check ready() before anything else; set config keys the
// dialog reads on opening before openDialog().
class ClockScenario {
 public:
  // The clock seeded by the simulator itself (--seed-demo, --fault ...).
  explicit ClockScenario(const QStringList& clockArguments);
  // The clock holding `records` (and the demo users and fingerprints when `demo`).
  ClockScenario(const std::vector<clocksim::AttendanceRecord>& records, const QStringList& clockArguments,
                bool demo = false);
  virtual ~ClockScenario() = default;
  ClockScenario(const ClockScenario&) = delete;
  ClockScenario& operator=(const ClockScenario&) = delete;

  // Everything started; errorText() says what did not.
  virtual bool ready() const { return clock.ready(); }
  virtual QString errorText() const { return clock.errorText(); }
  std::unique_ptr<attendance::TForm3> openDialog(int timeoutMs = kClientTimeoutMs) const {
    return OpenDialog(config, timeoutMs);
  }

  Clock clock;
  Config config;
};

// A ClockScenario with the demo service as well, config.ini holding its
// addresses and the demo login: the login check and the upload pass.
class UploadScenario : public ClockScenario {
 public:
  explicit UploadScenario(const QStringList& clockArguments, const QStringList& serviceArguments = {});
  UploadScenario(const std::vector<clocksim::AttendanceRecord>& records, const QStringList& clockArguments = {},
                 const QStringList& serviceArguments = {});

  bool ready() const override { return ClockScenario::ready() && service.started(); }
  QString errorText() const override;

  DeskServiceProcess service;
};

QPushButton* Button(QWidget* dialog, const char* name);
QString StatusLine(QWidget* dialog);
// Empty once an action has finished: the status line cleared and `button`
// enabled again; otherwise what still shows it busy.
QString WhyNotIdle(QWidget* dialog, const char* button);

// A loopback port on which nothing listens.
int ClosedPort();

clocksim::AttendanceRecord Record(int enrollNumber, int year, int month, int day, int hour, int minute, int second);
// "15|2014|3|7|8|5|9"
QString Text(const clocksim::AttendanceRecord& record);
QString LastTimeOf(const clocksim::AttendanceRecord& record);

// Each of `original` is in the service's database or still on the clock.
// Returns the first record that is in neither, or an empty text.
QString FindLostRecord(const std::vector<clocksim::AttendanceRecord>& original, const QStringList& stored,
                       const std::vector<clocksim::AttendanceRecord>& onClock);

// The newest time among the stored record texts; nullopt when none.
std::optional<QDateTime> NewestStored(const QStringList& stored);

// Passes every call to the platform's time clock and notes each call's name
// (the close sequence after a failed connection reaches no simulator).
// `extraRecord`: delivered after the clock's own records from the second
// LoadAttendanceLog on, as a punch taken while the pass was uploading.
class ForwardingClock : public attendance::TCZKEM {
 public:
  ForwardingClock();
  std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
  std::optional<clocksim::AttendanceRecord> extraRecord;

  bool WipeAdministrators(int machine) override;
  bool RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) override;
  bool LoadAttendanceLog(int machine) override;
  bool SetDeviceFlag(int machine, bool flag) override;
  bool ReadClock(int machine, attendance::ClockTime& time) override;
  bool ReadSerialText(int machine, std::string& text) override;
  bool ReadVersionText(int machine, std::string& text) override;
  bool WipeAttendanceLog(int machine) override;
  bool OpenSerialLink(int comPort, int machine, int baudRate) override;
  bool OpenNetworkLink(const std::string& address, int port) override;
  void CloseLink() override;
  bool ApplyChanges(int machine) override;
  bool WriteClock(int machine, const attendance::ClockTime& time) override;
  bool WipeManagementLog(int machine) override;
  bool NextAttendanceRecord(int machine, int& enrollNumber, attendance::ClockTime& time) override;
  bool LinkLost() const override;

 private:
  std::unique_ptr<attendance::TCZKEM> inner_;
  int loads_ = 0;
  bool extraPending_ = false;
};

template <typename T>
T* Find(QWidget* parent, const char* name) {
  return parent->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace attendance_test
