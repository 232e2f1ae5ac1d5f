// SPDX-License-Identifier: MIT
// The clock client against a peer that answers junk, too much, too little or
// nothing: the operation is false, the link is dropped (later operations are
// false even though the peer would now answer "OK"), nothing crashes.
#include "attendance/clock_client.h"
#include "script_peer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace attendance {
namespace {

using testing::ScriptPeer;
using namespace std::chrono_literals;

constexpr int kMachine = 1;
const std::string kGreeting = "OK 1 clock\n";

struct BadPeerCase {
  const char* name;
  std::vector<std::string> replies;  // to the greeting, then to the operation's requests
  // The operation under test, after a good greeting; nullptr when the
  // greeting itself is the junk.
  std::function<bool(ClockClient&)> operation;
};

bool ReadClock(ClockClient& c) {
  ClockTime time{1, 2, 3, 4, 5, 6};
  const bool result = c.ReadClock(kMachine, time);
  EXPECT_EQ(time, (ClockTime{1, 2, 3, 4, 5, 6})) << "outputs untouched on failure";
  return result;
}

bool ReadSerial(ClockClient& c) {
  std::string text = "kept";
  const bool result = c.ReadSerialText(kMachine, text);
  EXPECT_EQ(text, "kept");
  return result;
}

bool WipeAdministrators(ClockClient& c) { return c.WipeAdministrators(kMachine); }
bool LoadLog(ClockClient& c) { return c.LoadAttendanceLog(kMachine); }

// Loads, then reads every record; true when more than `delivered` came.
std::function<bool(ClockClient&)> ReadRecords(int delivered) {
  return [delivered](ClockClient& c) {
    EXPECT_TRUE(c.LoadAttendanceLog(kMachine));
    int count = 0;
    int enrollNumber = 0;
    ClockTime time;
    while (c.NextAttendanceRecord(kMachine, enrollNumber, time)) {
      EXPECT_EQ(enrollNumber, 15) << "only the sound record is delivered";
      ++count;
    }
    EXPECT_EQ(count, delivered);
    EXPECT_TRUE(c.LinkLost()) << "the log did not end there";
    return count > delivered;
  };
}

const std::string kRecord = "15 2014 3 7 8 5 9\n";

const std::vector<BadPeerCase> kCases{
    // The greeting.
    {"GreetingBinary", {std::string("\0\xFF\xFE\n", 4)}, nullptr},
    {"GreetingLowerCase", {"ok 1 clock\n"}, nullptr},
    {"GreetingOtherVersion", {"OK 2 clock\n"}, nullptr},
    {"GreetingWithoutVersion", {"OK\n"}, nullptr},
    {"GreetingRefused", {"ERR machine\n"}, nullptr},
    {"GreetingHalfLine", {"OK 1 clo"}, nullptr},
    {"GreetingHangUp", {ScriptPeer::kHangUp}, nullptr},
    {"GreetingSilence", {ScriptPeer::kSilence}, nullptr},
    {"GreetingEndlessLine", {std::string(100'000, 'O') + "\n"}, nullptr},
    // Replies to operations.
    {"ClockMonth13", {kGreeting, "OK 2024 13 1 0 0 0\n"}, ReadClock},
    {"ClockFiveFields", {kGreeting, "OK 2024 1 1 0 0\n"}, ReadClock},
    {"ClockNegativeYear", {kGreeting, "OK -2024 1 1 0 0 0\n"}, ReadClock},
    {"ClockHugeNumber", {kGreeting, "OK 99999999999999999999 1 1 0 0 0\n"}, ReadClock},
    {"ClockLinefeedOnly", {kGreeting, "\n"}, ReadClock},
    {"SerialNotUtf8", {kGreeting, "OK \xC3\x28\n"}, ReadSerial},
    {"SerialControlCharacter", {kGreeting, "OK a\x01z\n"}, ReadSerial},
    {"SerialTooLongText", {kGreeting, "OK " + std::string(300, 'S') + "\n"}, ReadSerial},
    {"SerialSilence", {kGreeting, ScriptPeer::kSilence}, ReadSerial},
    {"SerialHangUp", {kGreeting, ScriptPeer::kHangUp}, ReadSerial},
    {"WipeOkWithTrailingJunk", {kGreeting, "OK extra\n"}, WipeAdministrators},
    {"WipeTwoReplies", {kGreeting, "NO\nOK\n"}, WipeAdministrators},
    {"LoadNegativeCount", {kGreeting, "OK -1\n"}, LoadLog},
    {"LoadWordCount", {kGreeting, "OK many\n"}, LoadLog},
    // Records: the sound ones before the fault are delivered, then false.
    {"RecordsMoreThanAskedFor", {kGreeting, "OK 1\n", "OK 501\n" + kRecord}, ReadRecords(0)},
    {"RecordsJunkLine", {kGreeting, "OK 3\n", "OK 3\n" + kRecord + "JUNK\n" + kRecord}, ReadRecords(1)},
    {"RecordsSixFields", {kGreeting, "OK 2\n", "OK 2\n" + kRecord + "15 2014 3 7 8 5\n"}, ReadRecords(1)},
    {"RecordsInvalidDate", {kGreeting, "OK 2\n", "OK 2\n" + kRecord + "15 2014 2 30 8 5 9\n"}, ReadRecords(1)},
    {"RecordsHugeEnroll", {kGreeting, "OK 1\n", "OK 1\n99999999999 2014 3 7 8 5 9\n"}, ReadRecords(0)},
    {"RecordsCutShort", {kGreeting, "OK 3\n", "OK 3\n" + kRecord + kRecord, ScriptPeer::kSilence}, ReadRecords(2)},
    {"RecordsHangUp", {kGreeting, "OK 3\n", "OK 3\n" + kRecord, ScriptPeer::kHangUp}, ReadRecords(1)},
    // The log against what the clock announced.
    {"BatchLongerThanItsHead", {kGreeting, "OK 2\n", "OK 1\n" + kRecord + kRecord}, ReadRecords(1)},
    {"LogLongerThanAnnounced", {kGreeting, "OK 1\n", "OK 2\n" + kRecord + kRecord}, ReadRecords(0)},
    {"LogShorterThanAnnounced", {kGreeting, "OK 3\n", "OK 2\n" + kRecord + kRecord, "OK 0\n"}, ReadRecords(2)},
    {"RestOfTheLogRefused", {kGreeting, "OK 3\n", "OK 2\n" + kRecord + kRecord, "NO\n"}, ReadRecords(2)},
    {"SecondBatchPastTheCount",
     {kGreeting, "OK 3\n", "OK 2\n" + kRecord + kRecord, "OK 2\n" + kRecord + kRecord},
     ReadRecords(2)},
    {"RecordsEndlessLine", {kGreeting, "OK 2\n", "OK 2\n" + kRecord + std::string(50'000, '7')}, ReadRecords(1)},
};

enum class Link { Tcp, Serial };

void PrintTo(Link link, std::ostream* out) { *out << (link == Link::Tcp ? "Tcp" : "Serial"); }
void PrintTo(const BadPeerCase& row, std::ostream* out) { *out << row.name; }

class BadPeer : public ::testing::TestWithParam<std::tuple<Link, BadPeerCase>> {};

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BadPeer,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Serial), ::testing::ValuesIn(kCases)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param) == Link::Tcp ? "Tcp" : "Serial") +
                                  std::get<1>(row.param).name;
                         });
// clang-format on

TEST_P(BadPeer, OperationIsFalseAndTheLinkIsDropped) {
  const auto& [link, badCase] = GetParam();
  ScriptPeer peer(link == Link::Tcp ? ScriptPeer::Link::Tcp : ScriptPeer::Link::Serial, badCase.replies);
  ClockClient client;
  // A peer that falls silent costs one time-out; keep it short, but only
  // where the answer is the fault (a greeting that is due must not be
  // missed on a busy machine).
  if (!badCase.operation) client.setReplyTimeout(300ms);
  bool opened = false;
  if (link == Link::Tcp) {
    opened = client.OpenNetworkLink("127.0.0.1", peer.port());
  } else {
    setenv("MEMBERDESK_CLOCK_COM9", peer.serialPath().c_str(), 1);
    opened = client.OpenSerialLink(9, kMachine, 9600);
  }
  if (!badCase.operation) {
    EXPECT_FALSE(opened);
  } else {
    ASSERT_TRUE(opened);
    client.setReplyTimeout(500ms);
    EXPECT_FALSE(badCase.operation(client));
  }
  EXPECT_FALSE(client.isLinkOpen());
  // The peer answers "OK" to anything from here on; a client that kept the
  // link would believe it.
  EXPECT_FALSE(client.ApplyChanges(kMachine));
  EXPECT_FALSE(client.WipeAttendanceLog(kMachine));
}

}  // namespace
}  // namespace attendance
