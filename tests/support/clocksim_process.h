// SPDX-License-Identifier: MIT
// The time clock simulator as a child process for tests: started with the
// options a test gives, ready once it has printed its ready line, stopped by
// the destructor. Its state file and request journal live in a temporary
// folder of their own and can be read back at any time: the simulator saves
// a change before it answers the request that made it.
#pragma once

#include "clock_state.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <utility>

namespace testsupport {

class ClocksimProcess {
 public:
  enum class Link { Tcp, Serial };

  // Starts clocksim with `arguments` after its own (--port 0 or --serial,
  // --state, --journal), e.g. {"--seed-demo", "--fault", "slow=50"}, and
  // waits for its ready line (at most `readyTimeoutMs`).
  explicit ClocksimProcess(const QStringList& arguments = {}, Link link = Link::Tcp, int readyTimeoutMs = 15000);
  // The same, for a clock that starts out holding a given state (written
  // to the state file before the simulator starts; do not seed as well):
  //   ClocksimProcess sim(ClocksimProcess::Holding(state), {"--fault", "slow=50"});
  struct Holding {
    explicit Holding(clocksim::ClockState initial) : state(std::move(initial)) {}
    clocksim::ClockState state;
  };
  explicit ClocksimProcess(const Holding& initial, const QStringList& arguments = {}, Link link = Link::Tcp,
                           int readyTimeoutMs = 15000);
  ~ClocksimProcess();
  ClocksimProcess(const ClocksimProcess&) = delete;
  ClocksimProcess& operator=(const ClocksimProcess&) = delete;

  // False when the simulator did not start; errorText() says why.
  bool isReady() const { return ready_; }
  QString errorText() const { return error_; }

  // Link::Tcp: the port on 127.0.0.1. Link::Serial: the pseudo-terminal's
  // path (for MEMBERDESK_CLOCK_COM<n>).
  int port() const { return port_; }
  QString serialPath() const { return serialPath_; }
  QString statePath() const;
  // The simulator's process, for signals (SIGUSR1: an employee punches).
  qint64 processId() const { return process_.processId(); }
  QString journalPath() const;

  // The clock as its state file now holds it; nullopt when it cannot be read.
  std::optional<clocksim::ClockState> state() const;

  // Every request line received so far, oldest first ("HELLO 0 1", ...).
  QStringList journal() const;
  // Waits until the journal holds `line` (requests that get no answer, like
  // the goodbye of CloseLink, arrive after the caller has moved on).
  bool waitForJournalLine(const QString& line, int timeoutMs = 5000) const;

  // Stops the simulator (also done by the destructor).
  void stop();

 private:
  void start(const QStringList& arguments, Link link, int readyTimeoutMs);

  QTemporaryDir directory_;
  QProcess process_;
  bool ready_ = false;
  QString error_;
  int port_ = 0;
  QString serialPath_;
};

}  // namespace testsupport
