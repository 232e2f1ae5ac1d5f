// SPDX-License-Identifier: MIT
// The frame trace as a technician meets it: switched on from the
// environment, a member card read frame by frame on both links, the link's
// own traffic at level 2, a file renamed by log rotation left behind, and
// lines that stay whole when two threads write at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "link/trace.h"
#include "rig.h"
#include "tagport.h"
#include "testing.h"

namespace reader_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "tagport 81234.567 #1 > rf_read [46] 04" and "... < rf_read [46] status 0 in 1.234 ms: ..."
const std::regex kCommandLine(R"(tagport \d+\.\d{3} #(\d+) > (\S+) \[([0-9A-F]{2})\]( [0-9A-F]{2})*)");
const std::regex kReplyLine(
    R"(tagport \d+\.\d{3} #(\d+) < (\S+) \[([0-9A-F]{2})\] status (-?\d+) in \d+\.\d{3} ms(: [0-9A-F]{2}( [0-9A-F]{2})*|, no reply)?)");
const std::regex kLinkLine(R"(tagport \d+\.\d{3} #(\d+) \. .+)");

// A command and its reply as the trace shows them.
struct Traced {
  std::string name;
  std::string code;
  std::string payload;  // the command line's hex bytes
  int status;
  std::string reply;  // the reply line's hex bytes
};

// The frame lines in pairs; every line must be one of the three kinds.
std::vector<Traced> exchanges_of(const std::vector<std::string>& lines) {
  std::vector<Traced> traced;
  for (const std::string& line : lines) {
    std::smatch match;
    if (std::regex_match(line, match, kCommandLine)) {
      const std::size_t head = line.find(']');
      traced.push_back({match[2].str(), match[3].str(), line.substr(std::min(line.size(), head + 2)), 0, ""});
    } else if (std::regex_match(line, match, kReplyLine)) {
      EXPECT_FALSE(traced.empty()) << line;
      if (traced.empty()) continue;
      EXPECT_EQ(match[2].str(), traced.back().name) << line;
      traced.back().status = std::stoi(match[4]);
      const std::size_t colon = line.find(": ");
      if (colon != std::string::npos) traced.back().reply = line.substr(colon + 2);
    } else {
      EXPECT_TRUE(std::regex_match(line, kLinkLine)) << "not a trace line: " << line;
    }
  }
  return traced;
}

std::string hex_of(std::string_view text) {
  std::string hex;
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (const unsigned char c : text) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[c >> 4];
    hex += kDigits[c & 0x0F];
  }
  return hex;
}

// A trace switched on through the environment for one test, into a file
// of its own.
class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = std::string("tagport_trace_") + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder_ = fs::temp_directory_path() / name;
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "reader.log";
    ::setenv("TAGPORT_TRACE", file_.c_str(), 1);
    ::unsetenv("TAGPORT_TRACE_LEVEL");
  }
  void TearDown() override {
    ::unsetenv("TAGPORT_TRACE");
    ::unsetenv("TAGPORT_TRACE_LEVEL");
    tagport::testing::reset_library_state();
    fs::remove_all(folder_);
  }

  fs::path folder_;
  fs::path file_;
};

class Trace : public TraceFile, public ::testing::WithParamInterface<Link> {};

// What the front desk does with a member card, frame by frame.
TEST_P(Trace, MemberCardReadFrameByFrame) {
  Rig rig(GetParam());
  std::uint32_t serial = 0;
  std::array<std::uint8_t, 16> number{};
  ASSERT_EQ(rf_load_key_hex(rig.handle(), 0, 1, "1f8e2d7c6b5a"), 0);
  ASSERT_EQ(rf_card(rig.handle(), 1, &serial), 0);
  ASSERT_EQ(rf_authentication(rig.handle(), 0, 1), 0);
  ASSERT_EQ(rf_read(rig.handle(), 4, number.data()), 0);
  ASSERT_EQ(rf_halt(rig.handle()), 0);

  std::vector<Traced> traced = exchanges_of(lines_of(file_));
  // The serial rf_init probes the port with a status query first.
  ASSERT_FALSE(traced.empty());
  if (traced.front().name == "rf_get_status") traced.erase(traced.begin());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"rf_load_key", "4C"},       {"rf_request", "41"}, {"rf_anticoll", "42"}, {"rf_select", "43"},
      {"rf_authentication", "44"}, {"rf_read", "46"},    {"rf_halt", "45"}};
  ASSERT_EQ(traced.size(), expected.size());
  for (std::size_t i = 0; i < traced.size(); ++i) {
    EXPECT_EQ(traced[i].name, expected[i].first);
    EXPECT_EQ(traced[i].code, expected[i].second);
    EXPECT_EQ(traced[i].status, 0) << traced[i].name;
  }
  // The key travels in its frame.
  EXPECT_NE(traced[0].payload.find("1F 8E 2D 7C 6B 5A"), std::string::npos) << traced[0].payload;
  EXPECT_EQ(traced[1].payload, "01");
  EXPECT_EQ(traced[3].payload, hex_of(std::string(tagsim::kDemoUid.begin(), tagsim::kDemoUid.end())));
  EXPECT_EQ(traced[5].payload, "04");
  // The block as the card holds it, in the reply line.
  std::string block = "  20240617 ";
  block.resize(16, '\0');
  EXPECT_EQ(traced[5].reply, hex_of(block));
  // The handle is the one rf_init gave.
  const std::vector<std::string> lines = lines_of(file_);
  EXPECT_NE(lines.back().find(" #" + std::to_string(rig.handle()) + " < "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Links, Trace, ::testing::Values(Link::Serial, Link::Hid),
                         [](const auto& row) { return link_name(row.param); });

// The reply line ends the exchange also when it fails: its status, and what
// came when something came.
TEST_F(TraceFile, RefusedAndMissingRepliesEndTheirExchange) {
  Rig rig(Link::Hid);
  usb_set_timeouts(30);
  rig.faults().set("short-reply=1");
  std::array<std::uint8_t, 7> time{};
  EXPECT_EQ(rf_gettime(rig.handle(), time.data()), TAGPORT_E_REPLY_TOO_SHORT);
  rig.faults().set("hid-busy=100");
  EXPECT_EQ(rf_halt(rig.handle()), TAGPORT_E_NO_ANSWER);

  const std::vector<std::string> lines = lines_of(file_);
  ASSERT_GE(lines.size(), 4u);
  const std::string& refused = lines[lines.size() - 3];
  EXPECT_NE(refused.find("< rf_gettime [3A] status -101 in "), std::string::npos) << refused;
  EXPECT_NE(refused.find(" ms: "), std::string::npos) << refused;  // the three bytes that came
  const std::string& missing = lines.back();
  EXPECT_NE(missing.find("< rf_halt [45] status -17 in "), std::string::npos) << missing;
  EXPECT_NE(missing.find(", no reply"), std::string::npos) << missing;
}

// Whether a line holds `text`.
bool has(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST_F(TraceFile, LevelTwoShowsTheSerialHandshakes) {
  ::setenv("TAGPORT_TRACE_LEVEL", "2", 1);
  Rig rig(Link::Serial);
  ASSERT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
  const std::vector<std::string> lines = lines_of(file_);
  EXPECT_TRUE(has(lines, ". serial handshake 1 answered: 10"));
  EXPECT_TRUE(has(lines, ". serial body sent: "));
  EXPECT_TRUE(has(lines, ". serial body acknowledged: 06"));
  EXPECT_TRUE(has(lines, ". serial reply 1 taken, DLE sent: "));
  EXPECT_EQ(exchanges_of(lines).back().status, tagsim::status::kNoCard);
}

TEST_F(TraceFile, LevelTwoShowsTheUsbReports) {
  ::setenv("TAGPORT_TRACE_LEVEL", "2", 1);
  Rig rig(Link::Hid, {.busy_polls = 1});
  ASSERT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
  const std::vector<std::string> lines = lines_of(file_);
  EXPECT_TRUE(has(lines, ". usb report 6 sent: 02 "));
  EXPECT_TRUE(has(lines, ". usb report 6 ready at read 2"));
  EXPECT_TRUE(has(lines, ". usb reply frame: 02 "));
}

// The program that owns the log renames it to rotate it: the next line goes
// to a new file of the old name, not after the renamed one's end.
TEST_F(TraceFile, ARenamedFileIsLeftBehind) {
  Rig rig(Link::Serial);
  ASSERT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
  const fs::path rotated = fs::path(folder_) / "reader.log.1";
  fs::rename(file_, rotated);
  ASSERT_EQ(rf_reset(rig.handle(), 10), 0);

  const std::vector<Traced> before = exchanges_of(lines_of(rotated));
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before.back().name, "rf_halt");
  const std::vector<Traced> after = exchanges_of(lines_of(file_));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.front().name, "rf_reset");
  EXPECT_EQ(after.front().payload, "0A 00");
  // A trace holds keys: the file is its owner's alone.
  EXPECT_EQ(fs::status(file_).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// Standard error while `body` runs, read back from a file.
template <typename Body>
std::string standard_error_of(const fs::path& capture, Body body) {
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  const int file = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDERR_FILENO);
  ::close(file);
  body();
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(capture);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(TraceFile, OneMeansStandardErrorAndUnsetMeansNothing) {
  const fs::path capture = fs::path(folder_) / "stderr";
  ::setenv("TAGPORT_TRACE", "1", 1);
  const std::string traced = standard_error_of(capture, [] {
    Rig rig(Link::Hid);
    EXPECT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
  });
  EXPECT_EQ(exchanges_of(lines_of(capture)).size(), 1u) << traced;

  for (const char* off : {"0", ""}) {
    ::setenv("TAGPORT_TRACE", off, 1);
    EXPECT_EQ(standard_error_of(capture,
                                [] {
                                  Rig rig(Link::Hid);
                                  EXPECT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
                                }),
              "")
        << "TAGPORT_TRACE=\"" << off << "\"";
  }
  ::unsetenv("TAGPORT_TRACE");
  EXPECT_EQ(standard_error_of(capture,
                              [] {
                                Rig rig(Link::Hid);
                                EXPECT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);
                              }),
            "");
  EXPECT_FALSE(fs::exists(file_));
}

// Two threads tracing exchanges on two handles at once: every line arrives
// whole, with the bytes of one exchange only.
TEST_F(TraceFile, LinesOfTwoThreadsNeverMix) {
  tagport::testing::reset_library_state();
  ASSERT_TRUE(tagport::trace::frames());
  const std::vector<std::uint8_t> payload(200, 0x11);
  const std::vector<std::uint8_t> other(200, 0x22);
  constexpr int kLines = 300;
  const auto write = [](std::int32_t handle, const std::vector<std::uint8_t>& bytes) {
    for (int i = 0; i < kLines; ++i) {
      tagport::trace::command(handle, 0x46, "rf_read", bytes);
      tagport::trace::reply(handle, 0x46, "rf_read", 0, bytes, true);
    }
  };
  std::thread first(write, 1, std::cref(payload));
  std::thread second(write, 2, std::cref(other));
  first.join();
  second.join();

  const std::vector<std::string> lines = lines_of(file_);
  ASSERT_EQ(lines.size(), 4u * kLines);
  const auto bytes_of = [](std::uint8_t value) { return hex_of(std::string(200, static_cast<char>(value))); };
  for (const std::string& line : lines) {
    std::smatch match;
    const bool command = std::regex_match(line, match, kCommandLine);
    ASSERT_TRUE(command || std::regex_match(line, match, kReplyLine)) << line;
    const std::size_t bytes_at = command ? line.find("] ") + 2 : line.find(" ms: ") + 5;
    EXPECT_EQ(line.substr(bytes_at), bytes_of(match[1].str() == "1" ? 0x11 : 0x22)) << line;
  }
}

}  // namespace
}  // namespace reader_test
