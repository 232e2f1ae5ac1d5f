// SPDX-License-Identifier: MIT
// The link as the reader sees it: exact frame bytes on both links, the three
// serial checks, the sequence counter, refusals that send nothing, and what
// the library makes of a reader that misbehaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "commands/exchange.h"
#include "rig.h"
#include "tagport.h"
#include "testing.h"

namespace reader_test {
namespace {

using Call = std::function<std::int16_t(std::int32_t)>;

Bytes report_of(Bytes frame, std::size_t length = 65) {
  frame.resize(length, 0x00);
  return frame;
}

// ---- exact bytes of the first frame (sequence 0, XOR check) -------------

struct WireCase {
  std::string name;
  Call call;
  Bytes serial_wire;  // STX, stuffed body, DLE ETX
  Bytes hid_frame;    // the report up to DLE ETX; zeros follow
};

void PrintTo(const WireCase& row, std::ostream* out) { *out << row.name; }

std::int16_t read_block(std::int32_t handle, std::uint8_t block) {
  std::uint8_t data[16];
  return rf_read(handle, block, data);
}

// clang-format off
const WireCase kWireCases[] = {
    {"HaltInXor", [](std::int32_t h) { return rf_halt(h); },
     {0x02, 0x00, 0x45, 0x00, 0x45, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x45, 0x00, 0x33, 0x10, 0x03}},
    // 0x10 in the payload: doubled on the wire, counted once in L; sent once over USB.
    {"PayloadDleDoubled", [](std::int32_t h) { return read_block(h, 0x10); },
     {0x02, 0x00, 0x46, 0x01, 0x10, 0x10, 0x57, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x46, 0x01, 0x10, 0xA6, 0x10, 0x03}},
    // A check byte of 0x10 is body too.
    {"CheckDleDoubled", [](std::int32_t h) { return read_block(h, 0x57); },
     {0x02, 0x00, 0x46, 0x01, 0x57, 0x10, 0x10, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x46, 0x01, 0x57, 0x20, 0x10, 0x03}},
    {"ResetTimeLowByteFirst", [](std::int32_t h) { return rf_reset(h, 300); },
     {0x02, 0x00, 0x4E, 0x02, 0x2C, 0x01, 0x61, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x4E, 0x02, 0x2C, 0x01, 0x3C, 0x10, 0x03}},
    {"RequestKeepsBits0And7", [](std::int32_t h) {
       std::uint8_t answer[2];
       return rf_request(h, 0x26, answer);
     },
     {0x02, 0x00, 0x41, 0x01, 0x00, 0x40, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x41, 0x01, 0x00, 0x50, 0x10, 0x03}},
    {"RequestAllBits", [](std::int32_t h) {
       std::uint8_t answer[2];
       return rf_request(h, 0x81, answer);
     },
     {0x02, 0x00, 0x41, 0x01, 0x81, 0xC1, 0x10, 0x03},
     {0x06, 0x02, 0x00, 0x41, 0x01, 0x81, 0x9C, 0x10, 0x03}},
};
// clang-format on

class WireBytes : public ::testing::TestWithParam<std::tuple<Link, WireCase>> {};

TEST_P(WireBytes, FirstFrameOnTheWire) {
  const auto& [link, row] = GetParam();
  Rig rig(link, {.probe = false});
  ASSERT_EQ(tagport::testing::state().sequence, 0);
  row.call(rig.handle());
  const tagsim::Exchange frame = rig.last();
  EXPECT_TRUE(frame.frame_ok);
  if (link == Link::Serial) {
    EXPECT_EQ(tagsim::hex(frame.wire), tagsim::hex(row.serial_wire));
  } else {
    EXPECT_EQ(tagsim::hex(frame.wire), tagsim::hex(report_of(row.hid_frame)));
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, WireBytes,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kWireCases)),
                         [](const auto& row_info) {
                           return link_name(std::get<0>(row_info.param)) + std::get<1>(row_info.param).name;
                         });
// clang-format on

// ---- serial check modes --------------------------------------------------

TEST(SerialCheckMode, CommCheckSwitchesReaderAndLibraryTogether) {
  Rig rig(Link::Serial, {.probe = false});
  // The command travels in the old mode; the next frame uses the new one.
  ASSERT_EQ(rf_comm_check(rig.handle(), 0x01), 0);
  EXPECT_EQ(tagport::testing::state().check_mode, 0x01);
  ASSERT_EQ(rf_halt(rig.handle()), 1);  // no card selected: the reader's status, checked in CRC-16
  ASSERT_EQ(rf_comm_check(rig.handle(), 0x81), 0);
  EXPECT_EQ(tagport::testing::state().check_mode, 0x81);
  ASSERT_EQ(rf_halt(rig.handle()), 1);

  const auto frames = rig.exchanges();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(tagsim::hex(frames[0].wire), "02 00 4D 01 01 4D 10 03");
  EXPECT_EQ(tagsim::hex(frames[1].wire), "02 01 45 00 38 9B 10 03");
  EXPECT_EQ(tagsim::hex(frames[2].wire), "02 02 4D 01 81 AC BE 10 03");
  EXPECT_EQ(tagsim::hex(frames[3].wire), "02 03 45 00 2D 10 03");
  for (const auto& frame : frames) EXPECT_TRUE(frame.frame_ok) << tagsim::hex(frame.wire);
}

TEST(SerialCheckMode, SetHostCheckSwitchesOnlyTheLibrary) {
  Rig rig(Link::Serial, {.probe = false});
  rig.model().set_check_mode(0x81);  // a reader already using CRC-8
  ASSERT_EQ(set_host_check(0x81), 0);
  EXPECT_EQ(rf_halt(rig.handle()), 1);
  const auto frame = rig.last();
  EXPECT_EQ(tagsim::hex(frame.wire), "02 00 45 00 A1 10 03");
  EXPECT_TRUE(frame.frame_ok);
  EXPECT_EQ(frame.reply_status, 1);
}

TEST(SerialCheckMode, OtherModesAreRefusedBeforeSending) {
  Rig rig(Link::Serial);
  const std::uint8_t sequence = tagport::testing::state().sequence;
  EXPECT_EQ(rf_comm_check(rig.handle(), 2), -48);
  EXPECT_EQ(set_host_check(2), -48);
  EXPECT_EQ(set_host_check(0x80), -48);
  EXPECT_EQ(tagport::testing::state().check_mode, 0);
  rig.expect_nothing_sent(sequence);
}

// The reader already checks in CRC-16, the library still in XOR: the switch
// cannot be agreed and the library keeps its mode.
TEST(SerialCheckMode, FailedCommCheckKeepsTheMode) {
  Rig rig(Link::Serial);
  rig.model().set_check_mode(0x01);
  EXPECT_NE(rf_comm_check(rig.handle(), 0x01), 0);
  EXPECT_EQ(tagport::testing::state().check_mode, 0);
}

// ---- the sequence counter ------------------------------------------------

std::vector<std::uint8_t> sequences(const std::vector<tagsim::Exchange>& frames) {
  std::vector<std::uint8_t> out;
  for (const auto& frame : frames) out.push_back(frame.sequence);
  return out;
}

TEST(Sequence, WrapsFrom255To0OnTheSerialLink) {
  Rig rig(Link::Serial, {.probe = false});
  for (int i = 0; i < 255; ++i) ASSERT_EQ(rf_halt(rig.handle()), 1) << tagsim::hex(rig.last().wire);
  rig.forget();
  EXPECT_EQ(tagport::testing::state().sequence, 255);
  rf_halt(rig.handle());
  rf_halt(rig.handle());
  EXPECT_EQ(sequences(rig.exchanges()), (std::vector<std::uint8_t>{255, 0}));
}

// The counter is one for the process: frames over USB continue where the
// serial frames left off, and wrap there too.
TEST(Sequence, IsSharedByBothLinksAndWrapsOnUsb) {
  Rig serial(Link::Serial, {.probe = false});
  for (int i = 0; i < 255; ++i) ASSERT_EQ(rf_halt(serial.handle()), 1);
  tagsim::HidReader usb(tagsim::HidReader::Options{65, 0});
  tagport::testing::set_hid_finder(usb.finder());
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(tagport::testing::state().link_kind, 1u);
  rf_halt(handle);
  rf_halt(handle);
  EXPECT_EQ(sequences(usb.exchanges()), (std::vector<std::uint8_t>{255, 0}));
}

// ---- handle 0 ------------------------------------------------------------

struct RefusalCase {
  std::string name;
  Call call;
  std::int16_t status;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const RefusalCase kRefusals[] = {
    {"HaltHandleZero", [](std::int32_t) { return rf_halt(0); }, -37},
    {"ReadHandleZero", [](std::int32_t) { return read_block(0, 4); }, -37},
    {"StatusHandleZero", [](std::int32_t) {
       std::uint8_t status[20];
       return rf_get_status(0, status);
     },
     -37},
    {"CommCheckHandleZero", [](std::int32_t) { return rf_comm_check(0, 1); }, -37},
    {"CardHandleZero", [](std::int32_t) {
       std::uint32_t serial = 0;
       return rf_card(0, 1, &serial);
     },
     -37},
    {"CommCheckModeTwo", [](std::int32_t h) { return rf_comm_check(h, 2); }, -48},
    {"AuthenticationModeEight", [](std::int32_t h) { return rf_authentication(h, 8, 1); }, -48},
    {"AuthenticationKeyModeEight", [](std::int32_t h) {
       const std::uint8_t key[6] = {};
       return rf_authentication_key(h, 8, 1, key);
     },
     -48},
    {"LoadKeySectorSixteen", [](std::int32_t h) {
       const std::uint8_t key[6] = {};
       return rf_load_key(h, 0, 16, key);
     },
     -48},
    {"LoadKeyHexWithG", [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1f8e2d7G6b5a"); }, -48},
    {"WriteHexWithXAt31", [](std::int32_t h) {
       return rf_write_hex(h, 4, "00112233445566778899AABBCCDDEExF");
     },
     -48},
    {"CheckWriteHexMalformed", [](std::int32_t h) {
       return rf_check_writehex(h, demo_serial(), 0, 4, "0011223344556677889 AABBCCDDEEFF");
     },
     -48},
};
// clang-format on

class RefusedBeforeSending : public ::testing::TestWithParam<std::tuple<Link, RefusalCase>> {};

TEST_P(RefusedBeforeSending, NothingReachesTheReader) {
  const auto& [link, row] = GetParam();
  Rig rig(link);
  const std::uint8_t sequence = tagport::testing::state().sequence;
  EXPECT_EQ(row.call(rig.handle()), row.status);
  rig.expect_nothing_sent(sequence);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Links, RefusedBeforeSending,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kRefusals)),
                         [](const auto& row_info) {
                           return link_name(std::get<0>(row_info.param)) + std::get<1>(row_info.param).name;
                         });
// clang-format on

// ---- a misbehaving serial reader -----------------------------------------

struct SerialFaultCase {
  std::string name;
  std::string fault;
  std::int16_t status;
  int ignored_handshakes;
  std::size_t frames;   // command frames the reader received
  std::string answers;  // what the library sent back while the reply was offered
  int replies_sent;
};

void PrintTo(const SerialFaultCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const SerialFaultCase kSerialFaults[] = {
    {"HandshakeAnsweredThirdTime", "no-handshake=2", 0, 2, 1, "10 10", 1},
    {"HandshakeNeverAnswered", "no-handshake=3", -17, 3, 0, "", 0},
    {"BadCheckThenGood", "bad-check=1", 0, 0, 1, "10 15 10 10", 2},
    {"BadCheckTwiceThenGood", "bad-check=2", 0, 0, 1, "10 15 10 15 10 10", 3},
    {"BadCheckEveryTime", "bad-check", -16, 0, 1, "10 15 10 15 10 15", 3},
    {"NoiseBeforeStx", "noise=2", 0, 0, 1, "10 10", 1},
    {"NoiseUsesUpEveryAttempt", "noise=3", -16, 0, 1, "", 1},
    {"LinkHungUpMidReply", "hangup=1", -17, 0, 1, "10", 1},
};
// clang-format on

class SerialFaults : public ::testing::TestWithParam<SerialFaultCase> {};

TEST_P(SerialFaults, ExchangeOutcome) {
  const SerialFaultCase& row = GetParam();
  Rig rig(Link::Serial);
  ASSERT_TRUE(rig.faults().set(row.fault));
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(rig.handle(), status), row.status);
  if (row.status == 0) {
    EXPECT_STREQ(reinterpret_cast<const char*>(status), "TAGSIM V1.0");
  }
  EXPECT_TRUE(rig.serial().wait_for_ignored_handshakes(row.ignored_handshakes));
  EXPECT_EQ(rig.serial().ignored_handshakes(), row.ignored_handshakes);
  // A reader still offering a reply the library gave up on moves on when
  // the next command comes.
  rig.faults().clear();
  rf_halt(rig.handle());
  std::vector<tagsim::Exchange> frames;
  for (const auto& frame : rig.exchanges()) {
    if (frame.command == 0x4F) frames.push_back(frame);
  }
  ASSERT_EQ(frames.size(), row.frames);
  if (!frames.empty()) {
    EXPECT_EQ(tagsim::hex(frames[0].host_answers), row.answers);
    EXPECT_EQ(frames[0].replies_sent, row.replies_sent);
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, SerialFaults, ::testing::ValuesIn(kSerialFaults),
                         [](const auto& row_info) { return row_info.param.name; });

// The one case that waits for the serial read time-out (2 s).
TEST(SerialFaultsSlow, ReplyThatNeverComesIsNoAnswer) {
  Rig rig(Link::Serial);
  rig.faults().set(tagsim::Fault::NoReply, 1);
  EXPECT_EQ(rf_halt(rig.handle()), -17);
  // The reader is fine again afterwards.
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(rig.handle(), status), 0);
}

TEST(SerialFaultsAfterHangup, NewTerminalServesAgain) {
  Rig rig(Link::Serial);
  const std::string old_path = rig.serial().slave_path();
  rig.faults().set(tagsim::Fault::Hangup, 1);
  EXPECT_EQ(rf_halt(rig.handle()), -17);
  EXPECT_EQ(rf_halt(rig.handle()), -17);  // the old terminal stays dead
  ASSERT_TRUE(rig.serial().wait_for_hangups(1));
  EXPECT_EQ(rf_exit(rig.handle()), 0);
  const std::string new_path = rig.serial().slave_path();
  EXPECT_NE(new_path, old_path);
  ::setenv("TAGPORT_COM1", new_path.c_str(), 1);
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(handle, status), 0);
}

// A reader that serves all day keeps only its latest exchanges.
TEST(SimulatorHistory, KeepsTheLatestExchangesOnly) {
  tagport::testing::reset_library_state();
  tagsim::SerialReader::Options options;
  options.history = 2;
  tagsim::SerialReader reader(options);
  ::setenv("TAGPORT_COM1", reader.slave_path().c_str(), 1);
  tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);
  std::uint8_t status[20] = {};
  for (int command = 0; command < 9; ++command) {
    ASSERT_EQ(rf_get_status(handle, status), 0);
    const std::size_t kept = reader.exchanges().size();
    EXPECT_GE(kept, 1u);
    EXPECT_LE(kept, 2 * options.history);
  }
  EXPECT_EQ(rf_exit(handle), 0);
  tagport::testing::reset_library_state();
  ::unsetenv("TAGPORT_COM1");
}

// ---- a misbehaving USB reader --------------------------------------------

struct HidFaultCase {
  std::string name;
  std::string fault;
  std::int16_t status;
};

void PrintTo(const HidFaultCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const HidFaultCase kHidFaults[] = {
    {"NeverReady", "hid-busy", -17},
    {"ReplyNeverComes", "no-reply=1", -17},
    {"OtherReportIdEveryTime", "hid-bad-id", -2},
    {"LengthPastTheReport", "hid-overrun=1", TAGPORT_E_REPLY_TOO_LONG},
    {"BadCheck", "bad-check=1", -16},
    {"ReplyLongerThanTheRoom", "long-reply=1", TAGPORT_E_REPLY_TOO_LONG},
};
// clang-format on

class HidFaults : public ::testing::TestWithParam<HidFaultCase> {};

TEST_P(HidFaults, NothingWrittenAndStatus) {
  const HidFaultCase& row = GetParam();
  Rig rig(Link::Hid);
  usb_set_timeouts(30);
  // The block's 16 bytes of room, guarded on both sides.
  std::array<std::uint8_t, 32> buffer{};
  buffer.fill(0xA5);
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_load_key_hex(rig.handle(), 0, 1, "1f8e2d7c6b5a"), 0);
  ASSERT_EQ(rf_card(rig.handle(), 1, &serial), 0);
  ASSERT_EQ(rf_authentication(rig.handle(), 0, 1), 0);
  ASSERT_TRUE(rig.faults().set(row.fault));
  const std::uint8_t length_before = tagport::testing::state().last_reply_length;
  EXPECT_EQ(rf_read(rig.handle(), 4, buffer.data() + 8), row.status);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xA5; }));
  EXPECT_EQ(tagport::testing::state().last_reply_length, length_before);
}

INSTANTIATE_TEST_SUITE_P(Reader, HidFaults, ::testing::ValuesIn(kHidFaults),
                         [](const auto& row_info) { return row_info.param.name; });

// A report read is tried three times: one with another ID is got over.
TEST(HidFaultsOnce, OtherReportIdOnceIsRetried) {
  Rig rig(Link::Hid);
  rig.faults().set(tagsim::Fault::HidBadId, 1);
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(rig.handle(), status), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(status), "TAGSIM V1.0");
  EXPECT_EQ(rig.last().polls, 2);
}

TEST(HidFaultsTiming, NeverReadyCostsThreeReplyTimeouts) {
  Rig rig(Link::Hid);
  usb_set_timeouts(30);
  rig.faults().set(tagsim::Fault::HidBusy);
  EXPECT_EQ(rf_halt(rig.handle()), -17);
  // Three reads, each polling until its reply timeout has passed.
  EXPECT_GE(rig.last().polls, 3);
}

TEST(SerialLongReply, NothingWrittenPastTheRoom) {
  Rig rig(Link::Serial);
  rig.faults().set(tagsim::Fault::LongReply, 1);
  std::array<std::uint8_t, 40> buffer{};
  buffer.fill(0xA5);
  // rf_get_status zeroes its first 11 bytes, then refuses the 40-byte reply.
  EXPECT_EQ(rf_get_status(rig.handle(), buffer.data() + 8), TAGPORT_E_REPLY_TOO_LONG);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const bool zeroed = i >= 8 && i < 19;
    EXPECT_EQ(buffer[i], zeroed ? 0x00 : 0xA5) << "byte " << i;
  }
}

// A reply body (unstuffed, check included) of 160 bytes or more is never
// accepted; 159 is. Reader memory reads make bodies of any length.
struct BodyLengthCase {
  std::uint8_t count;  // data bytes: body = 3 + count + 1
  std::int16_t status;
};

class SerialBodyLength : public ::testing::TestWithParam<BodyLengthCase> {};

TEST_P(SerialBodyLength, LongestAcceptedBody) {
  Rig rig(Link::Serial);
  const std::array<std::uint8_t, 3> read_memory = {0x00, 0x00, GetParam().count};
  std::array<std::uint8_t, 256> room{};
  EXPECT_EQ(tagport::exchange(rig.handle(), {0x37, "reader memory read"}, read_memory, room), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Reader, SerialBodyLength,
                         ::testing::Values(BodyLengthCase{155, 0}, BodyLengthCase{156, -16}, BodyLengthCase{200, -16}),
                         [](const auto& row_info) { return std::to_string(row_info.param.count); });

// The whole USB frame (L + 8 bytes with the report ID) must fit the report.
TEST(UsbFrameSize, FrameLongerThanTheReportIsRefused) {
  Rig rig(Link::Hid, {.report_length = 9});
  EXPECT_EQ(rf_halt(rig.handle()), tagsim::status::kNoCard);  // 8 bytes: fits
  rig.forget();
  const std::uint8_t sequence = tagport::testing::state().sequence;
  EXPECT_EQ(rf_reset(rig.handle(), 10), -48);  // 10 bytes
  EXPECT_TRUE(rig.exchanges().empty());
  EXPECT_EQ(tagport::testing::state().sequence, sequence);
}

// ---- USB timeouts ----------------------------------------------------------

TEST(UsbTimeouts, BeforeRfInitTheDefaultsApply) {
  tagport::testing::reset_library_state();
  EXPECT_EQ(usb_set_timeouts(1000), 1000u);
  EXPECT_EQ(tagport::testing::state().reply_timeout_ms, 1000u);
  tagsim::HidReader usb;
  tagport::testing::set_hid_finder(usb.finder());
  ASSERT_GT(rf_init(0, 115200), 0);
  EXPECT_EQ(tagport::testing::state().reply_timeout_ms, 5000u);
  EXPECT_EQ(tagport::testing::state().poll_interval_ms, 10u);
  EXPECT_EQ(tagport::testing::state().feature_report_length, 65u);
  EXPECT_EQ(usb_set_timeouts(1000), 1000u);
  EXPECT_EQ(tagport::testing::state().reply_timeout_ms, 1000u);
  EXPECT_EQ(tagport::testing::state().poll_interval_ms, 10u);
  tagport::testing::reset_library_state();
}

// The reader answers 0x60 a few times before the reply: it is picked up.
TEST(UsbPolling, ReplyAfterBusyPolls) {
  Rig rig(Link::Hid, {.busy_polls = 3});
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(rig.handle(), status), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(status), "TAGSIM V1.0");
  EXPECT_EQ(rig.last().polls, 4);
  EXPECT_EQ(tagport::testing::state().last_reply_length, 12);
}

}  // namespace
}  // namespace reader_test
