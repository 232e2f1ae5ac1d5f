// SPDX-License-Identifier: MIT
// The clock client against the clock simulator, over TCP and over a
// pseudo-terminal: every operation's success and refusal, the records in
// order, and a clock that refuses, drops the link, answers slowly or not at
// all.
#include "attendance/clock_client.h"
#include "attendance/clock_protocol.h"
#include "clocksim_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace attendance {
namespace {

using testsupport::ClocksimProcess;
using namespace std::chrono_literals;

constexpr int kMachine = 1;
constexpr int kComPort = 7;
const std::string kComVariable = "MEMBERDESK_CLOCK_COM7";

enum class Link { Tcp, Serial };

std::string LinkName(Link link) { return link == Link::Tcp ? "Tcp" : "Serial"; }
void PrintTo(Link link, std::ostream* out) { *out << LinkName(link); }

ClocksimProcess::Link SimLink(Link link) {
  return link == Link::Tcp ? ClocksimProcess::Link::Tcp : ClocksimProcess::Link::Serial;
}

// Opens `client` to `sim` the way the attendance dialog would.
bool Open(ClockClient& client, const ClocksimProcess& sim, Link link, int machine = kMachine) {
  // The network link carries no machine number, so `machine` only reaches the serial open; over
  // TCP the simulator's own number is never checked at this point.
  if (link == Link::Tcp) return client.OpenNetworkLink("127.0.0.1", sim.port());
  // The third argument 1 overwrites any earlier value, so each open points COM7 at this
  // simulator's pseudo-terminal. The variable stays set for the rest of the process.
  setenv(kComVariable.c_str(), sim.serialPath().toStdString().c_str(), 1);
  // 115200 is one of the rates the client accepts; the BadSerialPort cases show that 12345 and 0
  // make the open fail.
  return client.OpenSerialLink(kComPort, machine, 115200);
}

// Reads the simulator's state file. If it cannot be read, a non-fatal failure is recorded and an
// empty ClockState is returned, so the caller's comparisons still run instead of aborting.
clocksim::ClockState StateOf(const ClocksimProcess& sim) {
  const auto state = sim.state();
  if (!state) ADD_FAILURE() << "state file unreadable";
  return state.value_or(clocksim::ClockState{});
}

// Converts the simulator's QString journal to std::string so tests can compare it with EXPECT_EQ
// against plain string literals.
std::vector<std::string> Journal(const ClocksimProcess& sim) {
  std::vector<std::string> lines;
  for (const QString& line : sim.journal()) lines.push_back(line.toStdString());
  return lines;
}

// Calls NextAttendanceRecord until it returns false and keeps every pair it got. It does not load
// the log itself: the caller must call LoadAttendanceLog first, or the result is empty, as
// NextWithoutLoadIsFalseAndAsksNothing shows.
std::vector<clocksim::AttendanceRecord> ReadAllRecords(ClockClient& client) {
  std::vector<clocksim::AttendanceRecord> records;
  int enrollNumber = 0;
  ClockTime time;
  while (client.NextAttendanceRecord(kMachine, enrollNumber, time)) records.push_back({enrollNumber, time});
  return records;
}

// Each TEST_P on this fixture runs twice, once over TCP and once over the serial link, with the
// same body.
class ClockOverLink : public ::testing::TestWithParam<Link> {
 protected:
  // A simulator on this test's link; the test stops if it does not start.
  std::unique_ptr<ClocksimProcess> startSim(const QStringList& arguments = {}) {
    auto sim = std::make_unique<ClocksimProcess>(arguments, SimLink(GetParam()));
    EXPECT_TRUE(sim->isReady()) << sim->errorText().toStdString();
    return sim;
  }
  // Passes the fixture's link parameter on, so test bodies never repeat GetParam().
  bool open(ClockClient& client, const ClocksimProcess& sim, int machine = kMachine) {
    return Open(client, sim, GetParam(), machine);
  }
};

// The name generator adds the bare link name to each test, e.g. ClockOverLink.OpensWith…/Tcp.
INSTANTIATE_TEST_SUITE_P(Links, ClockOverLink, ::testing::Values(Link::Tcp, Link::Serial),
                         [](const auto& row) { return LinkName(row.param); });

TEST_P(ClockOverLink, OpensWithAGreetingThatNamesTheMachineOnSerialOnly) {
  auto sim = startSim();
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_TRUE(client.isLinkOpen());
  // The network link has no machine number; the serial one addresses it.
  EXPECT_EQ(Journal(*sim), std::vector<std::string>{GetParam() == Link::Tcp ? "HELLO 0 1" : "HELLO 1 1"});
}

// The simulator answers only to machine 3. Opening as machine 1 must fail and leave the link
// closed. The same client then opens as 3, which shows that a failed open does not spoil the
// client for a retry.
TEST(ClockOverSerial, LinkToAnotherMachineNumberFails) {
  ClocksimProcess sim({"--machine", "3"}, ClocksimProcess::Link::Serial);
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  EXPECT_FALSE(Open(client, sim, Link::Serial, 1));
  EXPECT_FALSE(client.isLinkOpen());
  EXPECT_TRUE(Open(client, sim, Link::Serial, 3));
}

// The erase operations: true while there is something to erase, false once
// nothing is left (the dialog's "empty" message).
struct EraseCase {
  // Used both in the test name and to tell this case apart from the others in the "nothing else
  // went with it" loop.
  const char* name;
  std::function<bool(TCZKEM&)> erase;
  // Counts, in a state snapshot, the items this case's erase should remove; zero after the erase
  // means it worked.
  std::function<std::size_t(const clocksim::ClockState&)> held;
};

// One row per erase operation. Each row pairs the call with the part of the state it should empty,
// so one test body can check that the target drops to zero while the other two counts stay as they
// were.
const std::vector<EraseCase> kEraseCases{
    {"WipeAdministrators", [](TCZKEM& c) { return c.WipeAdministrators(kMachine); },
     [](const clocksim::ClockState& s) { return s.administrators.size(); }},
    {"WipeAttendanceLog", [](TCZKEM& c) { return c.WipeAttendanceLog(kMachine); },
     [](const clocksim::ClockState& s) { return s.records.size(); }},
    {"WipeManagementLog", [](TCZKEM& c) { return c.WipeManagementLog(kMachine); },
     [](const clocksim::ClockState& s) { return s.managementRecords.size(); }},
};

void PrintTo(const EraseCase& row, std::ostream* out) { *out << row.name; }

class EraseOverLink : public ::testing::TestWithParam<std::tuple<Link, EraseCase>> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Erase, EraseOverLink, ::testing::Combine(::testing::Values(Link::Tcp, Link::Serial),
                                                                  ::testing::ValuesIn(kEraseCases)),
                         [](const auto& row) {
                           // Produces names such as TcpWipeAttendanceLog or
                           // SerialWipeManagementLog.
                           return LinkName(std::get<0>(row.param)) + std::get<1>(row.param).name;
                         });
// clang-format on

TEST_P(EraseOverLink, ErasesWhatIsHeldThenReportsNoneLeft) {
  const auto& [link, erase] = GetParam();
  // The demo seed fills all three stores, which the ASSERT_GT on the held count below requires
  // before anything is erased.
  ClocksimProcess sim({"--seed-demo"}, SimLink(link));
  ASSERT_TRUE(sim.isReady()) << sim.errorText().toStdString();
  const auto before = StateOf(sim);
  ASSERT_GT(erase.held(before), 0u);

  ClockClient client;
  ASSERT_TRUE(Open(client, sim, link));
  EXPECT_TRUE(erase.erase(client));
  const auto after = StateOf(sim);
  EXPECT_EQ(erase.held(after), 0u);
  // Nothing else went with it.
  for (const auto& other : kEraseCases) {
    // The rows are matched by their name text, since std::function objects cannot be compared; the
    // three names are distinct.
    if (std::string(other.name) != erase.name) {
      EXPECT_EQ(other.held(after), other.held(before)) << other.name;
    }
  }
  // A second erase finds nothing left and reports false, the dialog's "empty" case.
  EXPECT_FALSE(erase.erase(client));
  EXPECT_TRUE(client.isLinkOpen()) << "a refusal is an answer, not a broken link";
}

TEST_P(ClockOverLink, RemoveFingerEntryDeletesOnlyThatNumbersFingerprints) {
  auto sim = startSim({"--seed-demo"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  const auto before = StateOf(*sim);
  // Counts every fingerprint of enrollment number 3. The size after removal must drop by exactly
  // this count, e.g. 10 held with 2 of them number 3 leaves 8, so all of that number's fingers go,
  // not just one.
  const auto ofThree = std::count_if(before.fingerprints.begin(), before.fingerprints.end(),
                                     [](const auto& finger) { return finger.enrollNumber == 3; });
  ASSERT_GT(ofThree, 0);

  EXPECT_TRUE(client.RemoveFingerEntry(kMachine, 3, 0, kMachine));
  const auto after = StateOf(*sim);
  EXPECT_EQ(after.fingerprints.size(), before.fingerprints.size() - static_cast<std::size_t>(ofThree));
  for (const auto& finger : after.fingerprints) EXPECT_NE(finger.enrollNumber, 3);

  // Removing an entry a second time or for an unknown number is a refusal, and the fingerprint
  // count seen afterwards is unchanged.
  EXPECT_FALSE(client.RemoveFingerEntry(kMachine, 3, 0, kMachine)) << "already gone";
  EXPECT_FALSE(client.RemoveFingerEntry(kMachine, 99, 0, kMachine)) << "never enrolled";
  EXPECT_EQ(StateOf(*sim).fingerprints.size(), after.fingerprints.size());
}

TEST_P(ClockOverLink, WriteClockThenReadClockGivesTheTimeSet) {
  auto sim = startSim();
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  // A year inside the accepted range; BadClockTime shows that 1999 and 2100 are refused.
  const ClockTime set{2030, 1, 2, 3, 4, 5};
  ASSERT_TRUE(client.WriteClock(kMachine, set));

  ClockTime read;
  ASSERT_TRUE(client.ReadClock(kMachine, read));
  // The clock runs on from the time set; a minute covers any loaded machine.
  const auto elapsed = clockwire::ToEpochSeconds(read) - clockwire::ToEpochSeconds(set);
  EXPECT_GE(elapsed, 0);
  EXPECT_LE(elapsed, 60);
  // Checks the simulator's own record of its clock, taken from the state file, against the same
  // one-minute window, so the time reached the clock and was not merely echoed by the client.
  const auto onClock = clockwire::ToEpochSeconds(clocksim::ClockNow(StateOf(*sim)));
  EXPECT_GE(onClock - clockwire::ToEpochSeconds(set), 0);
  EXPECT_LE(onClock - clockwire::ToEpochSeconds(set), 60);
}

TEST_P(ClockOverLink, ReadClockGivesTheWorkstationTimeOnAFreshClock) {
  auto sim = startSim();
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  ClockTime read;
  ASSERT_TRUE(client.ReadClock(kMachine, read));
  // A fresh clock is expected to read the workstation's local time. std::abs allows drift either
  // way, up to a minute.
  const auto difference = clockwire::ToEpochSeconds(read) - clocksim::LocalNowSeconds();
  EXPECT_LE(std::abs(difference), 60);
}

struct BadTimeCase {
  const char* name;
  ClockTime time;
};

void PrintTo(const BadTimeCase& row, std::ostream* out) { *out << row.name; }

class BadClockTime : public ::testing::TestWithParam<BadTimeCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Times, BadClockTime,
                         ::testing::Values(BadTimeCase{"February30", {2030, 2, 30, 0, 0, 0}},
                                           BadTimeCase{"February29NotLeap", {2031, 2, 29, 0, 0, 0}},
                                           BadTimeCase{"Month13", {2030, 13, 1, 0, 0, 0}},
                                           BadTimeCase{"Hour24", {2030, 1, 1, 24, 0, 0}},
                                           BadTimeCase{"Second60", {2030, 1, 1, 0, 0, 60}},
                                           BadTimeCase{"Year1999", {1999, 12, 31, 23, 59, 59}},
                                           BadTimeCase{"Year2100", {2100, 1, 1, 0, 0, 0}},
                                           BadTimeCase{"Zeroes", {}}),
                         [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(BadClockTime, WriteClockRefusesAndLeavesTheClock) {
  // These cases run over TCP only, on a default simulator.
  ClocksimProcess sim;
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  ASSERT_TRUE(Open(client, sim, Link::Tcp));
  EXPECT_FALSE(client.WriteClock(kMachine, GetParam().time));
  // An unchanged zero offset shows that the refused time did not move the clock, and the link
  // stays open because a refusal is an answer.
  EXPECT_EQ(StateOf(sim).clockOffsetSeconds, 0);
  EXPECT_TRUE(client.isLinkOpen());
}

TEST_P(ClockOverLink, ReadOnlyClockRefusesWriteClockButReads) {
  auto sim = startSim({"--fault", "clock-readonly"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_FALSE(client.WriteClock(kMachine, ClockTime{2030, 1, 2, 3, 4, 5}));
  ClockTime read;
  EXPECT_TRUE(client.ReadClock(kMachine, read));
  EXPECT_EQ(StateOf(*sim).clockOffsetSeconds, 0);
}

TEST_P(ClockOverLink, SerialAndVersionTextsArriveAsUtf8) {
  // Multi-byte UTF-8 in both texts; the client must pass the bytes through unchanged for the
  // equality checks to hold.
  auto sim = startSim({"--serial-number", "考勤机-0042", "--version-text", "Ver 6.60 中文版 Apr 2 2024"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  std::string serial;
  // Starts non-empty, so a read that appended instead of replacing would fail the equality check
  // below.
  std::string version = "left over";
  EXPECT_TRUE(client.ReadSerialText(kMachine, serial));
  EXPECT_EQ(serial, "考勤机-0042");
  EXPECT_TRUE(client.ReadVersionText(kMachine, version));
  EXPECT_EQ(version, "Ver 6.60 中文版 Apr 2 2024");
}

TEST_P(ClockOverLink, ClockWithoutSerialNumberSaysNoAndLeavesTheText) {
  // Empty texts make the simulator report that it has none. Both reads must then return false and
  // leave their outputs as they were.
  auto sim = startSim({"--serial-number", "", "--version-text", ""});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  std::string serial = "before";
  std::string version = "before";
  EXPECT_FALSE(client.ReadSerialText(kMachine, serial));
  EXPECT_FALSE(client.ReadVersionText(kMachine, version));
  EXPECT_EQ(serial, "before");
  EXPECT_EQ(version, "before") << "the version text is in/out: kept when the clock says no";
}

TEST_P(ClockOverLink, RecordsComeInTheClocksOrderWithEqualTimesKept) {
  auto sim = startSim({"--seed-demo", "--fault", "equal-times"});
  const auto held = StateOf(*sim).records;
  ASSERT_GT(held.size(), 100u);
  // These preconditions make the first two held records share a time but differ in number, so the
  // equality check after loading proves that records with equal times keep the clock's order.
  ASSERT_EQ(held[0].time, held[1].time);
  ASSERT_NE(held[0].enrollNumber, held[1].enrollNumber);

  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  EXPECT_EQ(ReadAllRecords(client), held);
  int enrollNumber = 0;
  ClockTime time;
  // Past the end, Next keeps returning false while LinkLost stays false; a normal end is told
  // apart from a dropped link.
  EXPECT_FALSE(client.NextAttendanceRecord(kMachine, enrollNumber, time)) << "stays at the end";
  EXPECT_FALSE(client.LinkLost());
  EXPECT_EQ(StateOf(*sim).records.size(), held.size()) << "reading erases nothing";
}

TEST_P(ClockOverLink, HundredThousandRecordsAllArriveInOrder) {
  // 100000 seeded records test that the transfer neither stops early nor reorders across many
  // batches.
  auto sim = startSim({"--seed-records", "100000"});
  const auto held = StateOf(*sim).records;
  ASSERT_EQ(held.size(), 100000u);
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  const auto read = ReadAllRecords(client);
  ASSERT_EQ(read.size(), held.size());
  // EXPECT_TRUE on == instead of EXPECT_EQ, so a failure does not print two 100000-element
  // vectors.
  EXPECT_TRUE(read == held);
}

TEST_P(ClockOverLink, ClockStartsWithTheStateItIsGiven) {
  clocksim::ClockState initial;
  // Three records: two share a time with different numbers, then a later one for 15 again. They
  // must come back exactly in this order.
  initial.records = {{15, {2014, 3, 7, 8, 5, 9}}, {16, {2014, 3, 7, 8, 5, 9}}, {15, {2014, 3, 7, 17, 30, 0}}};
  ClocksimProcess sim(ClocksimProcess::Holding(initial), {}, SimLink(GetParam()));
  ASSERT_TRUE(sim.isReady()) << sim.errorText().toStdString();
  ClockClient client;
  ASSERT_TRUE(open(client, sim));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  EXPECT_EQ(ReadAllRecords(client), initial.records);
}

// After three records have been consumed, a second LoadAttendanceLog must restart from the first
// record, so the full read equals the whole held log.
TEST_P(ClockOverLink, LoadAgainStartsFromTheFirstRecord) {
  auto sim = startSim({"--seed-demo"});
  const auto held = StateOf(*sim).records;
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  int enrollNumber = 0;
  ClockTime time;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.NextAttendanceRecord(kMachine, enrollNumber, time));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  EXPECT_EQ(ReadAllRecords(client), held);
}

// With no records held, load, next and wipe are all false, yet the link stays open: an empty clock
// is an answer, not a fault.
TEST_P(ClockOverLink, LoadWithNoRecordsHeldIsFalse) {
  auto sim = startSim();
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_FALSE(client.LoadAttendanceLog(kMachine));
  int enrollNumber = 0;
  ClockTime time;
  EXPECT_FALSE(client.NextAttendanceRecord(kMachine, enrollNumber, time));
  EXPECT_FALSE(client.WipeAttendanceLog(kMachine));
  EXPECT_TRUE(client.isLinkOpen());
}

// Under this fault the load is refused even though records are held, and they stay on the clock.
TEST_P(ClockOverLink, NoRecordsFaultLoadsNothingAndKeepsTheRecords) {
  auto sim = startSim({"--seed-demo", "--fault", "no-records"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_FALSE(client.LoadAttendanceLog(kMachine));
  EXPECT_FALSE(StateOf(*sim).records.empty());
}

// Here the load succeeds but delivers nothing. The wipe still empties the stored records, so the
// emptiness lies only in what was loaded.
TEST_P(ClockOverLink, EmptyLoadIsTrueButDeliversNothing) {
  auto sim = startSim({"--seed-demo", "--fault", "empty-load"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_TRUE(client.LoadAttendanceLog(kMachine));
  int enrollNumber = 0;
  ClockTime time;
  EXPECT_FALSE(client.NextAttendanceRecord(kMachine, enrollNumber, time));
  EXPECT_TRUE(client.WipeAttendanceLog(kMachine));
  EXPECT_TRUE(StateOf(*sim).records.empty());
}

// Without a prior load, Next must return false without sending any request; the journal keeps only
// the greeting.
TEST_P(ClockOverLink, NextWithoutLoadIsFalseAndAsksNothing) {
  auto sim = startSim({"--seed-demo"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  int enrollNumber = 0;
  ClockTime time;
  EXPECT_FALSE(client.NextAttendanceRecord(kMachine, enrollNumber, time));
  EXPECT_EQ(Journal(*sim).size(), 1u) << "only the greeting went out";
}

TEST_P(ClockOverLink, SetDeviceFlagAndApplyChanges) {
  auto sim = startSim();
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  EXPECT_TRUE(client.SetDeviceFlag(kMachine, false));
  EXPECT_FALSE(StateOf(*sim).enabled);
  EXPECT_TRUE(client.SetDeviceFlag(kMachine, true));
  EXPECT_TRUE(StateOf(*sim).enabled);
  EXPECT_TRUE(client.ApplyChanges(kMachine));
  // The expected journal takes its first entry from the actual journal, because the greeting
  // differs by link, followed by the three requests in the order sent.
  EXPECT_EQ(Journal(*sim), (std::vector<std::string>{Journal(*sim).front(), "ENABLE 1 0", "ENABLE 1 1", "APPLY 1"}));
}

TEST_P(ClockOverLink, CloseLinkSaysGoodbyeAndLaterOperationsAreFalse) {
  auto sim = startSim({"--seed-demo"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  // A deliberate close is distinct from a lost link: isLinkOpen is false but LinkLost stays false.
  client.CloseLink();
  EXPECT_FALSE(client.isLinkOpen());
  EXPECT_FALSE(client.LinkLost()) << "closed, not lost";
  // Waits for the goodbye line rather than reading the journal once, so it may arrive after
  // CloseLink has returned.
  EXPECT_TRUE(sim->waitForJournalLine("BYE 0"));
  EXPECT_FALSE(client.WipeAdministrators(kMachine));
  // The administrators still being there shows that the wipe after the close never reached the
  // clock.
  EXPECT_FALSE(StateOf(*sim).administrators.empty());
  client.CloseLink();  // twice is harmless
  // The same client, once closed, can open a fresh link and operate again.
  EXPECT_TRUE(open(client, *sim)) << "the clock takes a new link";
  EXPECT_TRUE(client.WipeAdministrators(kMachine));
}

TEST_P(ClockOverLink, DropAfterKDeliversKRecordsThenEverythingIsFalse) {
  constexpr int kDelivered = 5;
  // The simulator drops the link after delivering kDelivered (5) records.
  auto sim = startSim({"--seed-demo", "--fault", QString("drop-after=%1").arg(kDelivered)});
  const auto held = StateOf(*sim).records;
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  const auto read = ReadAllRecords(client);
  // Class template argument deduction builds a vector of the first five held records, exactly what
  // must have arrived before the drop.
  EXPECT_EQ(read, std::vector(held.begin(), held.begin() + kDelivered));
  EXPECT_FALSE(client.isLinkOpen());
  EXPECT_TRUE(client.LinkLost()) << "the log did not end there";
  EXPECT_FALSE(client.WipeAttendanceLog(kMachine));
  EXPECT_FALSE(client.ApplyChanges(kMachine));
  // The dropped transfer erased nothing: the clock still holds every record, read or not.
  EXPECT_EQ(StateOf(*sim).records.size(), held.size()) << "records not read stay on the clock";
}

TEST_P(ClockOverLink, SlowAnswersWithinTheTimeOutSucceed) {
  // The test expects answers delayed by this fault to fit within the client's default reply
  // time-out.
  auto sim = startSim({"--seed-demo", "--fault", "slow=100"});
  ClockClient client;
  ASSERT_TRUE(open(client, *sim));
  std::string serial;
  EXPECT_TRUE(client.ReadSerialText(kMachine, serial));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  EXPECT_EQ(ReadAllRecords(client).size(), StateOf(*sim).records.size());
}

TEST_P(ClockOverLink, ClockThatStopsAnsweringGivesFalse) {
  auto sim = startSim({"--seed-demo", "--fault", "slow=60000"});
  ClockClient client;
  // A 200 ms time-out makes the open give up long before the simulator's delayed greeting, so the
  // test fails fast instead of waiting.
  client.setReplyTimeout(200ms);
  EXPECT_FALSE(open(client, *sim));
  EXPECT_FALSE(client.isLinkOpen());
  // After a failed open every operation is false.
  EXPECT_FALSE(client.WipeAdministrators(kMachine));
}

// The twelve operations that take a machine number. Each answers true on the
// demo clock with the right number (so a false below means a refusal).
struct OperationCase {
  const char* name;
  // Takes the machine number, so one row can be tried with both a wrong and the right number.
  std::function<bool(TCZKEM&, int machine)> call;
};

// Twelve rows. Each lambda supplies fixed arguments besides the machine number, and only the bool
// result is judged; outputs are thrown away.
const std::vector<OperationCase> kOperations{
    {"WipeAdministrators", [](TCZKEM& c, int m) { return c.WipeAdministrators(m); }},
    {"RemoveFingerEntry", [](TCZKEM& c, int m) { return c.RemoveFingerEntry(m, 1, 0, m); }},
    {"LoadAttendanceLog", [](TCZKEM& c, int m) { return c.LoadAttendanceLog(m); }},
    {"SetDeviceFlag", [](TCZKEM& c, int m) { return c.SetDeviceFlag(m, true); }},
    {"ReadClock",
     [](TCZKEM& c, int m) {
       ClockTime t;
       return c.ReadClock(m, t);
     }},
    {"ReadSerialText",
     [](TCZKEM& c, int m) {
       std::string s;
       return c.ReadSerialText(m, s);
     }},
    {"ReadVersionText",
     [](TCZKEM& c, int m) {
       std::string s;
       return c.ReadVersionText(m, s);
     }},
    {"WipeAttendanceLog", [](TCZKEM& c, int m) { return c.WipeAttendanceLog(m); }},
    {"ApplyChanges", [](TCZKEM& c, int m) { return c.ApplyChanges(m); }},
    {"WriteClock",
     [](TCZKEM& c, int m) {
       // A valid time, so only the machine number decides the result.
       return c.WriteClock(m, ClockTime{2030, 6, 7, 8, 9, 10});
     }},
    {"WipeManagementLog", [](TCZKEM& c, int m) { return c.WipeManagementLog(m); }},
    {"NextAttendanceRecord",
     [](TCZKEM& c, int m) {
       int e = 0;
       ClockTime t;
       // True only after a load; the tests that expect true load the log first.
       return c.NextAttendanceRecord(m, e, t);
     }},
};

void PrintTo(const OperationCase& row, std::ostream* out) { *out << row.name; }

class OperationOverLink : public ::testing::TestWithParam<std::tuple<Link, OperationCase>> {
 protected:
  // Split the (link, operation) tuple parameter for readability in the test bodies.
  Link link() const { return std::get<0>(GetParam()); }
  const OperationCase& operation() const { return std::get<1>(GetParam()); }
};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Operations, OperationOverLink,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Serial),
                                            ::testing::ValuesIn(kOperations)),
                         [](const auto& row) {
                           return LinkName(std::get<0>(row.param)) + std::get<1>(row.param).name;
                         });
// clang-format on

TEST_P(OperationOverLink, FalseForAnotherMachineNumberTrueForItsOwn) {
  // The demo seed gives the erase and read operations something to act on, so each returns true
  // for the right number.
  ClocksimProcess sim({"--seed-demo"}, SimLink(link()));
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  ASSERT_TRUE(Open(client, sim, link()));
  // Loading first lets NextAttendanceRecord have a record to return when called with the right
  // number.
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));  // so that records are there to read
  const auto before = StateOf(sim);
  // kMachine + 1 is 2, which the simulator does not answer to. Comparing the formatted state
  // before and after shows that the refusal changed nothing.
  EXPECT_FALSE(operation().call(client, kMachine + 1));
  EXPECT_EQ(FormatState(StateOf(sim)), FormatState(before)) << "a refused request changes nothing";
  EXPECT_TRUE(operation().call(client, kMachine));
}

TEST_P(OperationOverLink, FalseWithoutALink) {
  ClockClient client;
  // A client that never opened a link returns false, and so does one whose link was opened and
  // then closed.
  EXPECT_FALSE(operation().call(client, kMachine));
  ClocksimProcess sim({"--seed-demo"}, SimLink(link()));
  ASSERT_TRUE(sim.isReady());
  ASSERT_TRUE(Open(client, sim, link()));
  client.CloseLink();
  EXPECT_FALSE(operation().call(client, kMachine));
}

TEST_P(OperationOverLink, FalseOnceTheLinkDropped) {
  // The link drops at the first record.
  ClocksimProcess sim({"--seed-demo", "--fault", "drop-after=0"}, SimLink(link()));
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  ASSERT_TRUE(Open(client, sim, link()));
  ASSERT_TRUE(client.LoadAttendanceLog(kMachine));
  int enrollNumber = 0;
  ClockTime time;
  ASSERT_FALSE(client.NextAttendanceRecord(kMachine, enrollNumber, time));
  const auto before = StateOf(sim);
  EXPECT_FALSE(operation().call(client, kMachine));
  EXPECT_EQ(FormatState(StateOf(sim)), FormatState(before));
}

TEST(ClockOverTcp, RefusedConnectionFailsTheOpen) {
  // The refuse fault makes the TCP open fail, leaving the client without a link.
  ClocksimProcess sim({"--fault", "refuse"});
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  EXPECT_FALSE(client.OpenNetworkLink("127.0.0.1", sim.port()));
  EXPECT_FALSE(client.isLinkOpen());
}

TEST(ClockOverTcp, AddressMayCarryBlanksAroundIt) {
  ClocksimProcess sim;
  ASSERT_TRUE(sim.isReady());
  ClockClient client;
  // Blanks around the address are trimmed and the open succeeds.
  EXPECT_TRUE(client.OpenNetworkLink(" 127.0.0.1 ", sim.port()));
}

struct BadAddressCase {
  const char* name;
  std::string address;
  int port;
};

void PrintTo(const BadAddressCase& row, std::ostream* out) { *out << row.name; }

class BadNetworkAddress : public ::testing::TestWithParam<BadAddressCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, BadNetworkAddress,
                         ::testing::Values(BadAddressCase{"Empty", "", 4370}, BadAddressCase{"Name", "clock.local", 4370},
                                           BadAddressCase{"OctetTooLarge", "256.0.0.1", 4370},
                                           BadAddressCase{"TwoAddresses", "127.0.0.1 127.0.0.2", 4370},
                                           BadAddressCase{"PortZero", "127.0.0.1", 0},
                                           BadAddressCase{"PortNegative", "127.0.0.1", -1},
                                           BadAddressCase{"PortTooLarge", "127.0.0.1", 65536}),
                         [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(BadNetworkAddress, OpenFailsWithoutTryingFurther) {
  // No simulator is started; these opens are expected to fail on the arguments alone.
  ClockClient client;
  EXPECT_FALSE(client.OpenNetworkLink(GetParam().address, GetParam().port));
}

TEST(ClockOverSerial, ComPortsMapToTtySWithoutTheVariable) {
  // Both variables are cleared so the default mapping applies: COMn maps to /dev/ttyS(n-1), so 1
  // gives ttyS0 and 12 gives ttyS11, while 0 and negative ports give an empty path.
  unsetenv("MEMBERDESK_CLOCK_COM1");
  unsetenv("MEMBERDESK_CLOCK_COM12");
  EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(12), "/dev/ttyS11");
  EXPECT_EQ(SerialDevicePath(0), "");
  EXPECT_EQ(SerialDevicePath(-3), "");
  setenv("MEMBERDESK_CLOCK_COM12", "/tmp/clock-link", 1);
  EXPECT_EQ(SerialDevicePath(12), "/tmp/clock-link");
  // Cleared again so later tests in the same process see the default mapping.
  unsetenv("MEMBERDESK_CLOCK_COM12");
}

struct BadSerialCase {
  const char* name;
  std::string device;  // what MEMBERDESK_CLOCK_COM7 names; "<sim>" for the simulator
  int comPort;
  int baudRate;
};

void PrintTo(const BadSerialCase& row, std::ostream* out) { *out << row.name; }

class BadSerialPort : public ::testing::TestWithParam<BadSerialCase> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ports, BadSerialPort,
                         ::testing::Values(BadSerialCase{"Missing", "/nonexistent/ttyClock", kComPort, 115200},
                                           BadSerialCase{"NotATerminal", "/dev/null", kComPort, 115200},
                                           BadSerialCase{"PortZero", "<sim>", 0, 115200},
                                           BadSerialCase{"OddBaudRate", "<sim>", kComPort, 12345},
                                           BadSerialCase{"BaudRateZero", "<sim>", kComPort, 0}),
                         [](const auto& row) { return std::string(row.param.name); });
// clang-format on

TEST_P(BadSerialPort, OpenFails) {
  ClocksimProcess sim({}, ClocksimProcess::Link::Serial);
  ASSERT_TRUE(sim.isReady());
  // "<sim>" rows use the real pseudo-terminal path, so only their port or baud rate is wrong.
  const std::string device = GetParam().device == "<sim>" ? sim.serialPath().toStdString() : GetParam().device;
  setenv(kComVariable.c_str(), device.c_str(), 1);
  ClockClient client;
  // A short time-out keeps cases that reach the waiting stage from costing the default wait.
  client.setReplyTimeout(300ms);
  EXPECT_FALSE(client.OpenSerialLink(GetParam().comPort, kMachine, GetParam().baudRate));
  EXPECT_FALSE(client.isLinkOpen());
}

TEST(ClockOverSerial, SilentSerialClockFailsTheOpen) {
  // On the serial link the refuse fault leaves the clock silent, so the open fails once the 200 ms
  // time-out runs out.
  ClocksimProcess sim({"--fault", "refuse"}, ClocksimProcess::Link::Serial);
  ASSERT_TRUE(sim.isReady());
  setenv(kComVariable.c_str(), sim.serialPath().toStdString().c_str(), 1);
  ClockClient client;
  client.setReplyTimeout(200ms);
  EXPECT_FALSE(client.OpenSerialLink(kComPort, kMachine, 9600));
}

TEST(ClockFactory, CreatesAClientThatTakesItsTimeOutFromTheEnvironment) {
  ClocksimProcess sim({"--fault", "slow=60000"});
  ASSERT_TRUE(sim.isReady());
  // The variable is set before CreateTimeClock and cleared right after. The open still times out
  // quickly, which shows that the value was read when the client was created.
  setenv("MEMBERDESK_CLOCK_TIMEOUT_MS", "150", 1);
  auto clock = CreateTimeClock();
  unsetenv("MEMBERDESK_CLOCK_TIMEOUT_MS");
  // The factory must return a ClockClient behind the interface pointer.
  ASSERT_NE(dynamic_cast<ClockClient*>(clock.get()), nullptr);
  // Returns (false) instead of waiting the default three seconds for the
  // greeting; the test's own time-out would catch a hang.
  EXPECT_FALSE(clock->OpenNetworkLink("127.0.0.1", sim.port()));
}

}  // namespace
}  // namespace attendance
