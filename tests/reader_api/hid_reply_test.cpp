// SPDX-License-Identifier: MIT
// How replies that do not fit are refused, and how the USB wait ends. A
// scripted USB reader stands in for the device (no kernel here makes one).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "scripted_reader.h"
#include "tagport.h"
#include "testing.h"

namespace {

using tagport_test::Bytes;
using tagport_test::counting;
using tagport_test::HidReply;
using tagport_test::reply_report;

struct RoomCase {
  const char* name;
  // Calls the export into a 32-byte buffer of 0xEE and returns its status.
  std::function<std::int16_t(std::int32_t, std::uint8_t*)> call;
  std::size_t room;
  std::size_t zeroed_first;  // bytes the export clears before it sends
};
TAGPORT_PRINT_ROW_AS_NAME(RoomCase)

class ReplyRoom : public HidReply, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(ReplyRoom, AReplyThatFillsTheRoomIsCopied) {
  const RoomCase& row = GetParam();
  const std::int32_t handle = open_reader();
  script_->replies.push_back(reply_report(0, counting(row.room)));
  std::array<std::uint8_t, 32> buffer;
  buffer.fill(0xEE);
  ASSERT_EQ(row.call(handle, buffer.data()), TAGPORT_OK);
  const Bytes expected = counting(row.room);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
  EXPECT_EQ(buffer[row.room], 0xEE);
  EXPECT_EQ(tagport::testing::state().last_reply_length, row.room);
}

TEST_P(ReplyRoom, AReplyOneByteLongerIsRefusedAndNothingWritten) {
  const RoomCase& row = GetParam();
  const std::int32_t handle = open_reader();
  script_->replies.push_back(reply_report(0, counting(row.room + 1)));
  std::array<std::uint8_t, 32> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(row.call(handle, buffer.data()), TAGPORT_E_REPLY_TOO_LONG);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], i < row.zeroed_first ? 0x00 : 0xEE) << "byte " << i;
  }
  EXPECT_EQ(tagport::testing::state().last_reply_length, 0);
}

TEST_P(ReplyRoom, AReaderRefusalWithLongDataReturnsTheStatusOnly) {
  const RoomCase& row = GetParam();
  const std::int32_t handle = open_reader();
  script_->replies.push_back(reply_report(4, counting(row.room + 5)));
  std::array<std::uint8_t, 32> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(row.call(handle, buffer.data()), 4);
  EXPECT_EQ(buffer[row.zeroed_first], 0xEE);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ReplyRoom,
    ::testing::Values(
        RoomCase{"read", [](std::int32_t h, std::uint8_t* b) { return rf_read(h, 4, b); }, 16, 0},
        RoomCase{"get_status", [](std::int32_t h, std::uint8_t* b) { return rf_get_status(h, b); }, 20, 11},
        RoomCase{"request", [](std::int32_t h, std::uint8_t* b) { return rf_request(h, 1, b); }, 2, 0},
        RoomCase{"request_std", [](std::int32_t h, std::uint8_t* b) { return rf_request_std(h, 1, b); }, 2, 0},
        RoomCase{"anticoll_level", [](std::int32_t h, std::uint8_t* b) { return rf_anticoll_level(h, 1, b); }, 4, 0},
        RoomCase{"select", [](std::int32_t h, std::uint8_t* b) { return rf_select(h, 0x04030201, b); }, 1, 0},
        RoomCase{"select_2",
                 [](std::int32_t h, std::uint8_t* b) {
                   const std::array<std::uint8_t, 4> serial = {1, 2, 3, 4};
                   return rf_select_2(h, serial.data(), b);
                 },
                 1, 0},
        RoomCase{"getport", [](std::int32_t h, std::uint8_t* b) { return rf_getport(h, b); }, 1, 0}),
    tagport_test::case_name<RoomCase>);
// clang-format on

TEST_F(HidReply, AnticollWritesTheSerialOnlyWhenItFits) {
  const std::int32_t handle = open_reader();
  script_->replies.push_back(reply_report(0, counting(5)));
  std::uint32_t serial = 0xDEADBEEF;
  EXPECT_EQ(rf_anticoll(handle, 0, &serial), TAGPORT_E_REPLY_TOO_LONG);
  EXPECT_EQ(serial, 0xDEADBEEFu);
}

// Two bytes of a four-byte serial number are no serial number: the caller's
// variable keeps all four of its bytes.
TEST_F(HidReply, AnticollRefusesAShortSerialNumber) {
  const std::int32_t handle = open_reader();
  script_->replies.push_back(reply_report(0, {0x11, 0x22}));
  std::uint32_t serial = 0xDEADBEEF;
  EXPECT_EQ(rf_anticoll(handle, 0, &serial), TAGPORT_E_REPLY_TOO_SHORT);
  EXPECT_EQ(serial, 0xDEADBEEFu);
  EXPECT_EQ(tagport::testing::state().last_reply_length, 0);
}

TEST_F(HidReply, DataLengthRunningPastTheReportIsRefused) {
  // 16-byte reports carry 15 frame bytes: room for at most 10 data bytes.
  const std::int32_t handle = open_reader(16);
  script_->replies.push_back(reply_report(0, counting(10), 12));
  std::array<std::uint8_t, 16> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(rf_read(handle, 4, buffer.data()), TAGPORT_E_REPLY_TOO_LONG);
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(HidReply, DataFillingTheReportExactlyIsAccepted) {
  const std::int32_t handle = open_reader(16);
  script_->replies.push_back(reply_report(0, counting(10)));
  std::array<std::uint8_t, 20> status{};
  EXPECT_EQ(rf_get_status(handle, status.data()), TAGPORT_OK);
  EXPECT_EQ(status[9], 0xA9);
}

// A device may send reports shorter than its descriptor says. The zeros the
// library's buffer holds after such a report are not the reader's: here
// they would complete a 16-byte block whose check byte happens to be zero.
TEST_F(HidReply, AReportThatEndsBeforeItsFrameIsRefused) {
  const std::int32_t handle = open_reader();
  script_->short_reports = true;
  Bytes block(16, 0x00);
  block[0] = 0x01;
  block[1] = 0x02;
  block[2] = 0x03;
  block[3] = 0xE0;  // the check of sequence 0, status 0, D 16 and these bytes is 0x00
  Bytes whole = reply_report(0, block);
  ASSERT_EQ(whole.back(), 0x00);
  // The device sends the frame up to the fourth data byte.
  script_->replies.push_back(Bytes(whole.begin(), whole.begin() + 9));
  std::array<std::uint8_t, 16> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(rf_read(handle, 4, buffer.data()), TAGPORT_E_REPLY_TOO_SHORT);
  EXPECT_EQ(buffer, (std::array<std::uint8_t, 16>{0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                                  0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  // A short report that holds its whole frame is the reader's whole reply.
  script_->replies.push_back(whole);
  EXPECT_EQ(rf_read(handle, 4, buffer.data()), TAGPORT_OK);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), block);
}

TEST_F(HidReply, BadCheckIsMinus16) {
  const std::int32_t handle = open_reader();
  Bytes report = reply_report(0, counting(16));
  report.back() ^= 0x01;
  script_->replies.push_back(report);
  std::array<std::uint8_t, 16> buffer;
  buffer.fill(0xEE);
  EXPECT_EQ(rf_read(handle, 4, buffer.data()), TAGPORT_E_CHECK);
  EXPECT_EQ(buffer[0], 0xEE);
}

TEST_F(HidReply, CommandThatDoesNotFitTheReportIsRefusedUnsent) {
  // rf_write needs 17 + 8 bytes.
  const std::int32_t handle = open_reader(24);
  const std::array<std::uint8_t, 16> block{};
  EXPECT_EQ(rf_write(handle, 4, block.data()), TAGPORT_E_ARGUMENT);
  EXPECT_TRUE(script_->sent.empty());
  EXPECT_EQ(tagport::testing::state().sequence, 0);
}

// The wait sleeps a poll interval between reads instead of spinning, so the
// number of reads is bounded by timeout / interval, however busy the machine.
TEST_F(HidReply, ReaderNeverReadyGivesMinus17AfterFewReads) {
  const std::int32_t handle = open_reader();
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_EQ(rf_read(handle, 4, buffer.data()), TAGPORT_E_NO_ANSWER);
  // Three waits of at most 30 ms / 10 ms + 1 reads each.
  EXPECT_LE(script_->reads, 3 * (30 / 10 + 1));
  EXPECT_GE(script_->reads, 3);
}

TEST_F(HidReply, FailingReadsGiveMinus1) {
  const std::int32_t handle = open_reader();
  script_->fail_reads = true;
  EXPECT_EQ(rf_halt(handle), TAGPORT_E_HID_IO);
}

TEST_F(HidReply, ReportsWithoutAFrameThreeTimesGiveMinus16) {
  const std::int32_t handle = open_reader();
  for (int i = 0; i < 3; ++i) script_->replies.push_back({0x06, 0x55, 0x00, 0x00, 0x00});
  EXPECT_EQ(rf_halt(handle), TAGPORT_E_CHECK);
  EXPECT_EQ(script_->reads, 3);
}

TEST_F(HidReply, OtherReportIdIsMinus2) {
  const std::int32_t handle = open_reader();
  for (int i = 0; i < 3; ++i) script_->replies.push_back({0x07, 0x02, 0x00, 0x00, 0x00});
  EXPECT_EQ(rf_halt(handle), TAGPORT_E_REPORT_ID);
}

}  // namespace
