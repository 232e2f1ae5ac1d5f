// SPDX-License-Identifier: MIT
// The simulator's side of the protocol, line by line, as PROTOCOL.md gives
// it: what a raw client gets for requests that the clock client never sends.
#include "attendance/clock_link.h"
#include "attendance/clock_protocol.h"
#include "clocksim_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace attendance {
namespace {

using testsupport::ClocksimProcess;
using namespace std::chrono_literals;

// Sends each request and gathers the reply lines it expects.
class RawClient {
 public:
  // Connects over loopback with a five-second limit; connected() reports whether a link came back,
  // and ask and line may only be used once it is true.
  explicit RawClient(int port) : link_(ClockLink::ConnectTcp("127.0.0.1", port, 5s)) {}
  bool connected() const { return link_ != nullptr; }

  // Appends the LF and reads exactly one line; for replies that take several lines, the caller
  // reads the rest with line().
  std::string ask(const std::string& request) {
    if (!link_->WriteAll(request + "\n", deadline())) return "<write failed>";
    return line();
  }
  // Maps each ReadLine outcome to a string, so a test can compare a closed or silent peer like any
  // other reply; any outcome that is neither a line nor a close gives "<no line>".
  std::string line() {
    std::string reply;
    switch (link_->ReadLine(reply, clockwire::kMaxReplyLine, deadline())) {
      case ClockLink::ReadResult::Line: return reply;
      case ClockLink::ReadResult::Closed: return "<closed>";
      default: return "<no line>";
    }
  }

 private:
  // Each call gets its own five seconds, so a slow exchange does not shorten the ones after it.
  static ClockLink::Clock::time_point deadline() { return ClockLink::Clock::now() + 5s; }
  std::unique_ptr<ClockLink> link_;
};

// The pairs run in order on one connection, so an earlier request can set up the state a later one
// needs, as LOADLOG does for RECORDS.
struct ExchangeCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> exchanges;  // request, reply
};

void PrintTo(const ExchangeCase& row, std::ostream* out) { *out << row.name; }

class SimulatorExchange : public ::testing::TestWithParam<ExchangeCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Requests, SimulatorExchange,
    ::testing::Values(
        ExchangeCase{"Greeting", {{"HELLO 0 1", "OK 1 clocksim"}, {"HELLO 1 1", "OK 1 clocksim"}}},
        ExchangeCase{"GreetingOtherVersion", {{"HELLO 0 2", "ERR version"}}},
        ExchangeCase{"GreetingOtherMachine", {{"HELLO 2 1", "ERR machine"}}},
        ExchangeCase{"MachineZeroOnlyGreets", {{"SERIAL 0", "ERR machine"}}},
        ExchangeCase{"UnknownVerb", {{"FORMAT 1", "ERR verb"}, {"serial 1", "ERR verb"}}},
        ExchangeCase{"Syntax",
                     {{"SERIAL", "ERR syntax"},
                      {"SERIAL 01", "ERR syntax"},
                      {"SERIAL 1 2", "ERR syntax"},
                      {"SERIAL  1", "ERR syntax"},
                      {"DELFINGER 1 3 0", "ERR syntax"},
                      {"SETTIME 1 2030 1 1 0 0 x", "ERR syntax"},
                      {"SERIAL 1\x01", "ERR syntax"}}},
        ExchangeCase{"Ranges",
                     {{"SETTIME 1 2030 2 30 0 0 0", "ERR range"},
                      {"ENABLE 1 2", "ERR range"},
                      {"LOADLOG 1", "OK 217"},
                      {"RECORDS 1 0", "ERR range"},
                      {"RECORDS 1 1001", "ERR range"}}},
        ExchangeCase{"RecordsNeedALoad", {{"RECORDS 1 5", "ERR state"}}},
        ExchangeCase{"RecordsBatch",
                     {{"LOADLOG 1", "OK 217"}, {"RECORDS 1 1", "OK 1"}}},
        ExchangeCase{"TooLong", {{std::string(300, 'A'), "ERR toolong"}}},
        ExchangeCase{"CarriageReturnTolerated", {{"APPLY 1\r", "OK"}}}),
    [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(SimulatorExchange, AnswersAsDocumented) {
  // Each row gets a fresh simulator with the demo data, so no row sees state left behind by
  // another.
  ClocksimProcess sim({"--seed-demo"});
  ASSERT_TRUE(sim.isReady()) << sim.errorText().toStdString();
  RawClient client(sim.port());
  ASSERT_TRUE(client.connected());
  for (const auto& [request, reply] : GetParam().exchanges) EXPECT_EQ(client.ask(request), reply) << request;
}

TEST(Simulator, EmptyLinesGetNoAnswer) {
  ClocksimProcess sim;
  ASSERT_TRUE(sim.isReady());
  RawClient client(sim.port());
  // With the LF that ask adds, this sends an empty line, a line holding only a CR and then APPLY;
  // the first reply read must therefore be APPLY's.
  EXPECT_EQ(client.ask("\n\r\nAPPLY 1"), "OK");
}

// The count after OK must equal the state's record count, and the lines after "OK 2" must be the
// first two records in state order, each an enroll number followed by the formatted time.
TEST(Simulator, RecordLinesCarryEnrollNumberAndTime) {
  ClocksimProcess sim({"--seed-demo"});
  ASSERT_TRUE(sim.isReady());
  const auto state = sim.state();
  ASSERT_TRUE(state);
  RawClient client(sim.port());
  ASSERT_EQ(client.ask("LOADLOG 1"), "OK " + std::to_string(state->records.size()));
  ASSERT_EQ(client.ask("RECORDS 1 2"), "OK 2");
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& record = state->records[i];
    EXPECT_EQ(client.line(), std::to_string(record.enrollNumber) + " " + clockwire::FormatClockTime(record.time));
  }
}

// SIGUSR1 makes the simulator punch on its own, so the loop polls its state every 10 ms, for up to
// five seconds, until the new record appears.
TEST(Simulator, EveryPunchSignalAddsARecordAfterTheNewest) {
  ClocksimProcess sim({"--seed-demo", "--fault", "unordered"});
  ASSERT_TRUE(sim.isReady());
  const auto before = sim.state()->records;
  for (std::size_t punches = 1; punches <= 2; ++punches) {
    ASSERT_EQ(kill(static_cast<pid_t>(sim.processId()), SIGUSR1), 0);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sim.state()->records.size() < before.size() + punches && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    const auto after = sim.state()->records;
    ASSERT_EQ(after.size(), before.size() + punches);
    const auto newest = clockwire::ToEpochSeconds(after.back().time);
    // Even under the unordered fault, each new punch must be later than every record already held.
    for (std::size_t i = 0; i + 1 < after.size(); ++i) EXPECT_LT(clockwire::ToEpochSeconds(after[i].time), newest);
  }
  // The clock goes on answering; a punch after an erase is no repeat of one before.
  const auto lastPunch = sim.state()->records.back();
  RawClient client(sim.port());
  EXPECT_EQ(client.ask("LOADLOG 1"), "OK " + std::to_string(before.size() + 2));
  ASSERT_EQ(client.ask("CLEARLOG 1"), "OK");
  ASSERT_EQ(kill(static_cast<pid_t>(sim.processId()), SIGUSR1), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (sim.state()->records.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(sim.state()->records.size(), 1u);
  // After CLEARLOG empties the records, the next punch must still be later than the last one made
  // before the clear.
  EXPECT_GT(clockwire::ToEpochSeconds(sim.state()->records[0].time), clockwire::ToEpochSeconds(lastPunch.time));
}

TEST(Simulator, GoodbyeEndsTheConnection) {
  ClocksimProcess sim;
  ASSERT_TRUE(sim.isReady());
  RawClient client(sim.port());
  // BYE gets no reply line; the connection is simply closed.
  EXPECT_EQ(client.ask("BYE 0"), "<closed>");
}

TEST(Simulator, StateFileSurvivesARestart) {
  QTemporaryDir directory;
  const QString path = directory.filePath("kept.state");
  {
    // The scope ends this simulator before the second one starts on the same file.
    ClocksimProcess sim({"--seed-demo", "--state", path});
    ASSERT_TRUE(sim.isReady());
    RawClient client(sim.port());
    ASSERT_EQ(client.ask("CLEARADMINS 1"), "OK");
  }
  // Later --state options win over the support's own one.
  ClocksimProcess again({"--state", path});
  ASSERT_TRUE(again.isReady());
  RawClient client(again.port());
  // The second run has no demo seed, so NO here and the unchanged record count can only come from
  // the file the first run kept.
  EXPECT_EQ(client.ask("CLEARADMINS 1"), "NO");
  EXPECT_EQ(client.ask("LOADLOG 1"), "OK 217");
}

TEST(Simulator, EveryOptionOnTheCommandLineCounts) {
  // Two faults at once, an empty serial number after "=", another machine.
  ClocksimProcess sim(
      {"--seed-demo", "--fault", "no-records", "--fault=clock-readonly", "--serial-number=", "--machine", "7"});
  // Every option must take effect: machine 7 is greeted, and the two faults and the empty serial
  // number each turn the matching request into NO.
  ASSERT_TRUE(sim.isReady()) << sim.errorText().toStdString();
  RawClient client(sim.port());
  EXPECT_EQ(client.ask("HELLO 7 1"), "OK 1 clocksim");
  EXPECT_EQ(client.ask("LOADLOG 7"), "NO");
  EXPECT_EQ(client.ask("SETTIME 7 2030 1 1 0 0 0"), "NO");
  EXPECT_EQ(client.ask("SERIAL 7"), "NO");
}

TEST(Simulator, WrongCommandLinesDoNotStart) {
  const std::vector<QStringList> wrong = {
      {"--link", "/nonexistent/clock"},
      {"--port", "65536"},
      {"--fault", "melt"},
      {"--fault", "slow=5", "extra"},
      {"--machine"},
      {"--seed-records", "x"},
      {"--no-such-option"},
  };
  for (const QStringList& arguments : wrong) {
    ClocksimProcess sim(arguments);
    // None of these command lines may produce a running simulator.
    EXPECT_FALSE(sim.isReady()) << arguments.join(' ').toStdString();
  }
}

}  // namespace
}  // namespace attendance
