// SPDX-License-Identifier: MIT
// Argument checks of the vicinity exports: null buffers, an addressed call
// without its UID, old-style blocks, counts and slot indexes out of range,
// and writes beyond what one frame carries.
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// An eight-byte UID for addressed rows that test another argument, such as a null output or data
// buffer, so a missing UID is never the reason they are refused.
const std::array<std::uint8_t, 8> kUid = {0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0};
// Zero data for the write rows; only the pointer and the counts matter, since each call is refused
// before anything is sent.
const std::array<std::uint8_t, 256> kData{};
// A shared output area, passed as the non-null pointer in rows where some other argument is under
// test.
std::array<std::uint8_t, TAGPORT_MAX_REPLY> out;

// The flags value that makes a call addressed, and only then is a null UID refused. The
// HandleZeroRefused row of rf_write_single_block passes flags 0 with a null UID and expects only
// the handle-zero status.
constexpr std::uint8_t kAddressed = 0x02;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Iso15693, ArgumentRefused,
    ::testing::Values(
        Refusal{"inventory_null", [](std::int32_t h) { return rf_inventory(h, 0, 0, nullptr); }},
        Refusal{"select_uid_null", [](std::int32_t h) { return rf_select_uid(h, nullptr); }},
        Refusal{"stay_quiet_null", [](std::int32_t h) { return rf_stay_quiet(h, nullptr); }},
        Refusal{"reset_to_ready_addressed_null_uid", [](std::int32_t h) { return rf_reset_to_ready(h, kAddressed, nullptr); }},
        Refusal{"get_sysinfo_null_out", [](std::int32_t h) { return rf_get_sysinfo(h, kAddressed, kUid.data(), nullptr); }},
        Refusal{"get_sysinfo_addressed_null_uid", [](std::int32_t h) { return rf_get_sysinfo(h, kAddressed, nullptr, out.data()); }},
        Refusal{"read_mulblock_null_out", [](std::int32_t h) { return rf_read_mulblock(h, 0, 0, 1, nullptr, nullptr); }},
        Refusal{"write_mulblock_61_blocks", [](std::int32_t h) { return rf_write_mulblock(h, 0, 0, 61, nullptr, kData.data()); }},
        Refusal{"write_mulblock_null_data", [](std::int32_t h) { return rf_write_mulblock(h, 0, 0, 1, nullptr, nullptr); }},
        Refusal{"write_mulblock_addressed_null_uid",
                [](std::int32_t h) { return rf_write_mulblock(h, kAddressed, 0, 1, nullptr, kData.data()); }},
        Refusal{"lock_block_addressed_null_uid", [](std::int32_t h) { return rf_lock_block(h, kAddressed, 3, nullptr); }},
        Refusal{"write_afi_addressed_null_uid", [](std::int32_t h) { return rf_write_AFI(h, kAddressed, 7, nullptr); }},
        Refusal{"get_mulblock_security_null_out",
                [](std::int32_t h) { return rf_get_mulblock_security(h, 0, 0, 1, nullptr, nullptr); }},
        Refusal{"inventory_read_null", [](std::int32_t h) { return rf_inventory_read(h, 0, 0, 0, 1, nullptr); }},
        Refusal{"fast_inventory_read_null", [](std::int32_t h) { return rf_fast_inventory_read(h, 0, 0, 0, 1, nullptr); }},
        Refusal{"alarm_eas_null", [](std::int32_t h) { return rf_alarm_EAS(h, 0, nullptr); }},
        Refusal{"write_2_blocks_null_data", [](std::int32_t h) { return rf_write_2_blocks(h, 0, 2, nullptr, nullptr); }},
        Refusal{"write_single_block_null_data",
                [](std::int32_t h) { return rf_write_single_block(h, kAddressed, 2, kUid.data(), nullptr); }},
        Refusal{"write_single_block_addressed_null_uid",
                [](std::int32_t h) { return rf_write_single_block(h, kAddressed, 2, nullptr, kData.data()); }},
        Refusal{"icode_get_info_null", [](std::int32_t h) { return rf_icode_get_info(h, nullptr); }},
        Refusal{"icode_get_port_null", [](std::int32_t h) { return rf_icode_get_port(h, nullptr); }},
        Refusal{"icode_read_unselected_index_8",
                [](std::int32_t h) { return rf_icode_read_unselected(h, 1, 8, 0, 1, out.data()); }},
        Refusal{"icode_read_unselected_null", [](std::int32_t h) { return rf_icode_read_unselected(h, 1, 0, 0, 1, nullptr); }},
        Refusal{"icode_anticoll_index_8", [](std::int32_t h) { return rf_icode_anticoll(h, 1, 8, out.data()); }},
        Refusal{"icode_anticoll_null", [](std::int32_t h) { return rf_icode_anticoll(h, 1, 2, nullptr); }},
        Refusal{"icode_read_block_16", [](std::int32_t h) { return rf_icode_read(h, 16, 1, out.data()); }},
        Refusal{"icode_read_count_17", [](std::int32_t h) { return rf_icode_read(h, 0, 17, out.data()); }},
        Refusal{"icode_write_block_16",
                [](std::int32_t h) { return rf_icode_write(h, 0, 16, kData.data(), kData.data(), out.data()); }},
        Refusal{"icode_write_null_data", [](std::int32_t h) { return rf_icode_write(h, 0, 1, nullptr, kData.data(), out.data()); }},
        Refusal{"icode_write_null_mask", [](std::int32_t h) { return rf_icode_write(h, 0, 1, kData.data(), nullptr, out.data()); }},
        Refusal{"icode_write_null_out",
                [](std::int32_t h) { return rf_icode_write(h, 0, 1, kData.data(), kData.data(), nullptr); }},
        Refusal{"icode_halt_null_four", [](std::int32_t h) { return rf_icode_halt(h, 0, nullptr, out.data()); }},
        Refusal{"icode_halt_null_out", [](std::int32_t h) { return rf_icode_halt(h, 0, kData.data(), nullptr); }},
        Refusal{"eas_null", [](std::int32_t h) { return rf_eas(h, nullptr); }}),
    case_name<Refusal>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Iso15693, HandleZeroRefused,
    ::testing::Values(
        Refusal{"inventory", [](std::int32_t h) { return rf_inventory(h, 0, 0, out.data()); }},
        Refusal{"write_single_block", [](std::int32_t h) { return rf_write_single_block(h, 0, 2, nullptr, kData.data()); }},
        Refusal{"icode_config", [](std::int32_t h) { return rf_icode_config(h, 2, 1); }},
        Refusal{"config_mode_1", [](std::int32_t h) { return rf_config_mode(h, 1, 1); }}),
    case_name<Refusal>);
// clang-format on

// Checks of the vicinity functions' own statuses, before anything is sent.
class VicinityRefused : public NothingSent {};

// Block 3 is odd, so the two-block write is refused with TAGPORT_E_ODD_BLOCK. The null-data row in
// ArgumentRefused uses block 2, so that oddness is not what refuses it.
TEST_F(VicinityRefused, OddBlockOfATwoBlockWrite) {
  EXPECT_EQ(rf_write_2_blocks(handle_, 0, 3, nullptr, kData.data()), TAGPORT_E_ODD_BLOCK);
  // No bytes reached the recorded device.
  EXPECT_TRUE(record_->written.empty());
}

TEST_F(VicinityRefused, ConfigModeOtherThanZeroOrOne) {
  // Mode 2, the first value past 1, and 255, the largest, both give TAGPORT_E_CONFIG_MODE. The
  // HandleZeroRefused row passes mode 1, so it is refused only for its handle.
  EXPECT_EQ(rf_config_mode(handle_, 2, 1), TAGPORT_E_CONFIG_MODE);
  EXPECT_EQ(rf_config_mode(handle_, 255, 1), TAGPORT_E_CONFIG_MODE);
  EXPECT_TRUE(record_->written.empty());
}

TEST_F(VicinityRefused, SlotIndexAboveSevenLeavesTheSlotCount) {
  // Precondition: the slot count reads 1 before the call, so any change the refused call made
  // would show.
  ASSERT_EQ(rf_get_timeslots(), 1);
  // Index 8 is one past the largest slot index, 7. The same refusal is in the ArgumentRefused
  // table; here the side effect on the slot count is checked as well.
  EXPECT_EQ(rf_icode_anticoll(handle_, 0, 8, out.data()), TAGPORT_E_ARGUMENT);
  // The refused call leaves the slot count as it was.
  EXPECT_EQ(rf_get_timeslots(), 1);
  // Nor did anything go out to the device.
  EXPECT_TRUE(record_->written.empty());
}

}  // namespace
}  // namespace tagport_test
