// SPDX-License-Identifier: MIT
// The three stand-ins of a working day, each a child process: the reader
// simulator with the demo member card on a pseudo-terminal, the demo service
// and the time clock simulator with three weeks of punches. Stopped when the
// object goes.
#pragma once

#include <QProcess>
#include <QString>

#include <utility>
#include <vector>

namespace clocksim {
struct AttendanceRecord;
}  // namespace clocksim

namespace desksoak {

class StandIns {
 public:
  // Their files (the reader's link, the clock's state) go into `workDir`.
  explicit StandIns(const QString& workDir);
  ~StandIns();
  StandIns(const StandIns&) = delete;
  StandIns& operator=(const StandIns&) = delete;

  // Starts all three and waits for their ready lines; false, with `error`
  // saying why, when one does not come.
  bool start(QString* error);

  // The path memberdesk opens the reader by (TAGPORT_COM1): a link that
  // follows the reader to a new terminal after its cable was pulled.
  QString readerLink() const;
  QString serviceUrl() const { return serviceUrl_; }
  int clockPort() const { return clockPort_; }

  // Pulls the reader's cable while it answers its next command; true once
  // the reader has said so.
  bool pullReaderCable(int timeoutMs);
  // After a pulled cable: waits (at most `timeoutMs`) for the reader to
  // announce its new terminal.
  bool waitForNewReaderTerminal(int timeoutMs);

  // An employee punches: waits (at most `timeoutMs`) until the clock holds
  // the new record.
  bool punch(int timeoutMs);
  // Each stand-in's name and process id, for their figures.
  std::vector<std::pair<QString, qint64>> processes() const;

  // The clock's attendance records as its state file holds them now.
  std::vector<clocksim::AttendanceRecord> clockRecords() const;

 private:
  // The reader's next line on its standard output, waited for at most
  // `timeoutMs`; empty when none came.
  QString nextReaderLine(int timeoutMs);

  QString workDir_;
  QProcess reader_;
  QProcess service_;
  QProcess clock_;
  QString serviceUrl_;
  int clockPort_ = 0;
};

}  // namespace desksoak
