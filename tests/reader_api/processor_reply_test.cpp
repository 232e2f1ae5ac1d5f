// SPDX-License-Identifier: MIT
// Answers the processor-card exports read inside a reply, with replies the
// simulated cards do not give: a type B card that refuses to halt, and a
// card that keeps its 7-byte serial number in its first two blocks. A
// scripted USB reader stands in for the device.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "fakes.h"
#include "tagport.h"
#include "testing.h"

namespace tagport_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class ScriptedReader : public ::testing::Test {
 protected:
  void SetUp() override {
    tagport::testing::reset_library_state();
    script_->report_length = 64;
    handle_ = tagport::testing::adopt_hid(std::make_unique<ScriptedHid>(script_));
    ASSERT_GT(handle_, 0);
    usb_set_timeouts(30);
  }
  void TearDown() override { tagport::testing::reset_library_state(); }

  // Command code and payload of the n-th report sent.
  std::pair<std::uint8_t, Bytes> sent(std::size_t n) const {
    const Bytes& report = script_->sent.at(n);
    return {report[3], Bytes(report.begin() + 5, report.begin() + 5 + report[4])};
  }

  std::shared_ptr<HidScript> script_ = std::make_shared<HidScript>();
  std::int32_t handle_ = 0;
};

struct HaltCase {
  const char* name;
  std::uint8_t status;
  Bytes reply;
  std::int16_t result;
};
TAGPORT_PRINT_ROW_AS_NAME(HaltCase)

class HaltB : public ScriptedReader, public ::testing::WithParamInterface<HaltCase> {};

TEST_P(HaltB, TheFifthReplyByteIsTheCardsAnswer) {
  script_->replies.push_back(reply_report(GetParam().status, GetParam().reply));
  const Bytes identifier = {0x01, 0x02, 0x03, 0x04};
  std::uint32_t value = 0;
  std::memcpy(&value, identifier.data(), 4);
  EXPECT_EQ(rf_haltb(handle_, value), GetParam().result);
  EXPECT_EQ(sent(0), std::make_pair(std::uint8_t{0x64}, Bytes{0, 0, 0, 5, 0x50, 0x01, 0x02, 0x03, 0x04}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, HaltB,
    ::testing::Values(HaltCase{"Halted", 0, {0x00, 0x00, 0x00, 0x01, 0x00}, 0},
                      HaltCase{"CardAnswers7", 0, {0x00, 0x00, 0x00, 0x01, 0x07}, 7},
                      HaltCase{"LongerReply", 0, {0x00, 0x00, 0x00, 0x02, 0x00, 0x55}, 0},
                      HaltCase{"FourBytes", 0, {0x00, 0x00, 0x00, 0x01}, TAGPORT_E_REPLY_TOO_SHORT},
                      HaltCase{"Empty", 0, {}, TAGPORT_E_REPLY_TOO_SHORT},
                      HaltCase{"ReaderRefuses", 1, {}, 1}),
    case_name<HaltCase>);
// clang-format on

Bytes block_of(const Bytes& front) {
  Bytes block(16, 0x77);
  std::copy(front.begin(), front.end(), block.begin());
  return block;
}

TEST_F(ScriptedReader, GetSnrTakesThreeBytesOfBlock0AndFourOfBlock1) {
  for (const Bytes& reply : {Bytes{0x44, 0x00}, Bytes{0x88, 0x04, 0xA1, 0xB2}, Bytes{0x04},
                             block_of({0x04, 0xA1, 0xB2, 0x9D}), block_of({0xC3, 0xD4, 0xE5, 0xF6})}) {
    script_->replies.push_back(reply_report(0, reply));
  }
  std::array<std::uint8_t, 8> serial;
  serial.fill(0xEE);
  ASSERT_EQ(rf_get_snr(handle_, serial.data()), 0);
  EXPECT_EQ(Bytes(serial.begin(), serial.end()), (Bytes{0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0xEE}));
  ASSERT_EQ(script_->sent.size(), 5u);
  EXPECT_EQ(sent(0), std::make_pair(std::uint8_t{0x41}, Bytes{0x01}));
  EXPECT_EQ(sent(2), std::make_pair(std::uint8_t{0x43}, Bytes{0x88, 0x04, 0xA1, 0xB2}));
  EXPECT_EQ(sent(3), std::make_pair(std::uint8_t{0x46}, Bytes{0x00}));
  EXPECT_EQ(sent(4), std::make_pair(std::uint8_t{0x46}, Bytes{0x01}));
}

// The first part is written as soon as block 0 is read.
TEST_F(ScriptedReader, GetSnrSecondReadFails) {
  for (const Bytes& reply :
       {Bytes{0x44, 0x00}, Bytes{0x88, 0x04, 0xA1, 0xB2}, Bytes{0x04}, block_of({0x04, 0xA1, 0xB2, 0x9D})}) {
    script_->replies.push_back(reply_report(0, reply));
  }
  script_->replies.push_back(reply_report(3, {}));
  std::array<std::uint8_t, 7> serial;
  serial.fill(0xEE);
  EXPECT_EQ(rf_get_snr(handle_, serial.data()), 3);
  EXPECT_EQ(Bytes(serial.begin(), serial.end()), (Bytes{0x04, 0xA1, 0xB2, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// A block longer than 16 bytes is refused by the read; the 7-byte area
// stays as it was.
TEST_F(ScriptedReader, GetSnrBlockLongerThanABlock) {
  for (const Bytes& reply : {Bytes{0x44, 0x00}, Bytes{0x88, 0x04, 0xA1, 0xB2}, Bytes{0x04}, Bytes(17, 0x11)}) {
    script_->replies.push_back(reply_report(0, reply));
  }
  std::array<std::uint8_t, 7> serial;
  serial.fill(0xEE);
  EXPECT_EQ(rf_get_snr(handle_, serial.data()), TAGPORT_E_REPLY_TOO_LONG);
  EXPECT_EQ(Bytes(serial.begin(), serial.end()), Bytes(7, 0xEE));
}

}  // namespace
}  // namespace tagport_test
