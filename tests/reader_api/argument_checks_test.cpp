// SPDX-License-Identifier: MIT
// The argument checks of the link and ISO 14443-A exports, and the refusals
// every reader command shares.
#include <gtest/gtest.h>

#include <array>

#include "refusals.h"
#include "tagport.h"
#include "testing.h"

namespace tagport_test {
namespace {

// A well-formed six-byte key, so that in the rows using it only the other argument is at fault.
const std::array<std::uint8_t, 6> kKey = {0x1F, 0x8E, 0x2D, 0x7C, 0x6B, 0x5A};
// Sixteen zero bytes, one block's worth, for the write rows.
const std::array<std::uint8_t, 16> kBlock{};
// A four-byte serial, so that the select_2 row with it fails only on its null size pointer.
const std::array<std::uint8_t, 4> kSerial = {1, 2, 3, 4};

// A refused argument must return TAGPORT_E_ARGUMENT before any framing. The test checks that no
// byte reached the serial record, no purge happened, and the sequence counter and check mode are
// unchanged.
TEST_P(ArgumentRefused, WithMinus48AndNothingSent) {
  // The state is taken before the call so that the call can be shown to change neither the
  // sequence counter nor the check mode.
  const auto before = tagport::testing::state();
  EXPECT_EQ(GetParam().call(handle_), TAGPORT_E_ARGUMENT);
  EXPECT_TRUE(record_->written.empty());
  EXPECT_EQ(record_->purges, 0);
  const auto after = tagport::testing::state();
  EXPECT_EQ(after.sequence, before.sequence);
  EXPECT_EQ(after.check_mode, before.check_mode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentRefused,
    ::testing::Values(
        Refusal{"comm_check_mode_2", [](std::int32_t h) { return rf_comm_check(h, 2); }},
        Refusal{"comm_check_mode_0x80", [](std::int32_t h) { return rf_comm_check(h, 0x80); }},
        Refusal{"authentication_mode_8", [](std::int32_t h) { return rf_authentication(h, 8, 1); }},
        Refusal{"authentication_mode_255", [](std::int32_t h) { return rf_authentication(h, 255, 1); }},
        Refusal{"authentication_key_mode_8",
                [](std::int32_t h) { return rf_authentication_key(h, 8, 1, kKey.data()); }},
        Refusal{"authentication_key_null", [](std::int32_t h) { return rf_authentication_key(h, 0, 1, nullptr); }},
        Refusal{"load_key_sector_16", [](std::int32_t h) { return rf_load_key(h, 0, 16, kKey.data()); }},
        Refusal{"load_key_sector_255", [](std::int32_t h) { return rf_load_key(h, 0, 255, kKey.data()); }},
        Refusal{"load_key_null", [](std::int32_t h) { return rf_load_key(h, 0, 1, nullptr); }},
        Refusal{"load_key_hex_G", [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1f8e2d7c6bG5a"); }},
        Refusal{"load_key_hex_short", [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1f8e2d"); }},
        Refusal{"load_key_hex_null", [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, nullptr); }},
        Refusal{"load_key_hex_sector_16", [](std::int32_t h) { return rf_load_key_hex(h, 0, 16, "1f8e2d7c6b5a"); }},
        Refusal{"write_hex_31st_x",
                [](std::int32_t h) { return rf_write_hex(h, 4, "00112233445566778899AABBCCDDEEx0"); }},
        Refusal{"write_hex_null", [](std::int32_t h) { return rf_write_hex(h, 4, nullptr); }},
        Refusal{"write_null", [](std::int32_t h) { return rf_write(h, 4, nullptr); }},
        Refusal{"check_write_mode_8", [](std::int32_t h) { return rf_check_write(h, 1, 8, 4, kBlock.data()); }},
        Refusal{"check_write_null", [](std::int32_t h) { return rf_check_write(h, 1, 0, 4, nullptr); }},
        Refusal{"check_writehex_bad",
                [](std::int32_t h) { return rf_check_writehex(h, 1, 0, 4, "0011223344556677-899AABBCCDDEEFF"); }},
        Refusal{"check_writehex_null", [](std::int32_t h) { return rf_check_writehex(h, 1, 0, 4, nullptr); }},
        Refusal{"read_null", [](std::int32_t h) { return rf_read(h, 4, nullptr); }},
        Refusal{"read_hex_null", [](std::int32_t h) { return rf_read_hex(h, 4, nullptr); }},
        Refusal{"get_status_null", [](std::int32_t h) { return rf_get_status(h, nullptr); }},
        Refusal{"request_null", [](std::int32_t h) { return rf_request(h, 0x26, nullptr); }},
        Refusal{"request_std_null", [](std::int32_t h) { return rf_request_std(h, 0x26, nullptr); }},
        Refusal{"anticoll_null", [](std::int32_t h) { return rf_anticoll(h, 0, nullptr); }},
        Refusal{"anticoll_level_null", [](std::int32_t h) { return rf_anticoll_level(h, 1, nullptr); }},
        Refusal{"select_null", [](std::int32_t h) { return rf_select(h, 0x04030201, nullptr); }},
        Refusal{"select_2_null_serial",
                [](std::int32_t h) {
                  // The size pointer is valid here, so the null serial is the only bad argument.
                  std::uint8_t size = 0;
                  return rf_select_2(h, nullptr, &size);
                }},
        Refusal{"select_2_null_size", [](std::int32_t h) { return rf_select_2(h, kSerial.data(), nullptr); }},
        Refusal{"card_null", [](std::int32_t h) { return rf_card(h, 1, nullptr); }},
        Refusal{"getport_null", [](std::int32_t h) { return rf_getport(h, nullptr); }}),
    case_name<Refusal>);
// clang-format on

TEST_P(HandleZeroRefused, WithMinus37AndNothingSent) {
  // A handle of 0 gives TAGPORT_E_HANDLE_ZERO even when every other argument is well-formed, and
  // nothing is written or purged.
  EXPECT_EQ(GetParam().call(0), TAGPORT_E_HANDLE_ZERO);
  EXPECT_TRUE(record_->written.empty());
  EXPECT_EQ(record_->purges, 0);
  // This compares with 0 rather than a snapshot, so the fixture must start each test with the
  // sequence at 0 and the refusal must not advance it.
  EXPECT_EQ(tagport::testing::state().sequence, 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, HandleZeroRefused,
    ::testing::Values(
        Refusal{"halt", [](std::int32_t h) { return rf_halt(h); }},
        Refusal{"reset", [](std::int32_t h) { return rf_reset(h, 10); }},
        Refusal{"get_status",
                [](std::int32_t h) {
                  // A real 20-byte buffer, so only the handle is at fault.
                  std::array<std::uint8_t, 20> status{};
                  return rf_get_status(h, status.data());
                }},
        Refusal{"comm_check", [](std::int32_t h) { return rf_comm_check(h, 1); }},
        Refusal{"set_485", [](std::int32_t h) { return rf_set_485(h, 1); }},
        Refusal{"setport", [](std::int32_t h) { return rf_setport(h, 1); }},
        Refusal{"getport",
                [](std::int32_t h) {
                  // A real output byte, so only the handle is wrong.
                  std::uint8_t value = 0;
                  return rf_getport(h, &value);
                }},
        Refusal{"load_key_hex", [](std::int32_t h) { return rf_load_key_hex(h, 0, 1, "1f8e2d7c6b5a"); }},
        Refusal{"card",
                [](std::int32_t h) {
                  // A real serial to fill, so the handle is the only bad argument.
                  std::uint32_t serial = 0;
                  return rf_card(h, 1, &serial);
                }},
        Refusal{"authentication", [](std::int32_t h) { return rf_authentication(h, 0, 1); }},
        Refusal{"read",
                [](std::int32_t h) {
                  // A full block buffer, so the refusal can come only from the handle.
                  std::array<std::uint8_t, 16> data{};
                  return rf_read(h, 4, data.data());
                }},
        Refusal{"write", [](std::int32_t h) { return rf_write(h, 4, kBlock.data()); }},
        Refusal{"check_write", [](std::int32_t h) { return rf_check_write(h, 1, 0, 4, kBlock.data()); }}),
    case_name<Refusal>);
// clang-format on

// rf_config reports every failure to send as -16, a handle of 0 included.
TEST_F(NothingSent, ConfigWithHandleZeroIsMinus16) {
  // Unlike the rows above, rf_config does not answer -37 for handle 0 but TAGPORT_E_CHECK.
  EXPECT_EQ(rf_config(0, 1, 2), TAGPORT_E_CHECK);
  EXPECT_TRUE(record_->written.empty());
}

TEST_F(NothingSent, ClosedHandleFailsLikeAClosedPort) {
  // The first exit closes the handle. Closing it again, or closing -1, reports a HID I/O error.
  EXPECT_EQ(rf_exit(handle_), TAGPORT_OK);
  EXPECT_EQ(rf_exit(handle_), TAGPORT_E_HID_IO);
  EXPECT_EQ(rf_exit(-1), TAGPORT_E_HID_IO);
  // Commands on a closed handle, or on one never opened (handle_ + 1000), fail with no answer
  // rather than a handle error.
  EXPECT_EQ(rf_halt(handle_), TAGPORT_E_NO_ANSWER);
  EXPECT_EQ(rf_halt(handle_ + 1000), TAGPORT_E_NO_ANSWER);
}

}  // namespace
}  // namespace tagport_test
