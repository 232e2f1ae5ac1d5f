// SPDX-License-Identifier: MIT
// Argument checks of the processor-card, SAM slot and type B exports: slots
// outside a function's table, data lengths beyond a transmit's largest n and
// null buffers are refused before anything is sent.
#include <array>
#include <cstdint>

#include "refusals.h"
#include "tagport.h"

namespace tagport_test {
namespace {

// 256 zero bytes serve as data for every transmit row. Each refused length sits one past a limit
// whose neighbour appears in HandleZeroRefused. For example, rf_apdu_trn with n 252 is refused as
// an argument while 251 reaches the handle check, and rf_sam_sel_trans has 254 against 253. Slot
// limits differ by function: rf_sam_sel_pps is refused for slots 2 and 3, the other slot rows for
// 4.
const std::array<std::uint8_t, 256> kData{};
// The shared destination for every row. The calls are refused before using it, so it only has to
// be a non-null pointer of full reply size.
std::array<std::uint8_t, TAGPORT_MAX_REPLY> reply_area;
// Also serves as the non-null card-type pointer in the open_card row whose card buffer is null.
std::uint8_t reply_length;

// A caller's buffer in the two- or three-byte header layout announcing n bytes.
std::array<std::uint8_t, 260> framed(std::size_t header, std::uint8_t n) {
  // A zero-filled 260-byte buffer in which only the length byte is set: index 2 in the two-byte
  // header layout and index 3 in the three-byte one. For example, framed(3, 247) sets buffer[3] =
  // 247.
  std::array<std::uint8_t, 260> buffer{};
  buffer[header] = n;
  return buffer;
}

// In the two-byte layout, rf_cpu_trn, rf_sam_trn and rf_sam_sel_trn are expected to refuse 253.
// 252 passes the length check and is used in rows refused for a null reply or slot 4, so the
// length is not what stops them.
const auto kShort253 = framed(2, 253);
const auto kShort252 = framed(2, 252);
// The three-byte layout has a lower limit: rf_pro_trn refuses 247, while 246 appears in rows that
// must fail for a null reply or handle 0.
const auto kPro247 = framed(3, 247);
const auto kPro246 = framed(3, 246);

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Iso14443_4, ArgumentRefused,
    ::testing::Values(
        Refusal{"apdu_trn_n_252", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 252, kData.data(), reply_area.data()); }},
        Refusal{"apdu_trn_null_data", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 1, nullptr, reply_area.data()); }},
        Refusal{"apdu_trn_null_reply", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 1, kData.data(), nullptr); }},
        Refusal{"pro_rst_null", [](std::int32_t h) { return rf_pro_rst(h, nullptr); }},
        Refusal{"pro_trn_n_247", [](std::int32_t h) { return rf_pro_trn(h, kPro247.data(), reply_area.data()); }},
        Refusal{"pro_trn_null_buffer", [](std::int32_t h) { return rf_pro_trn(h, nullptr, reply_area.data()); }},
        Refusal{"pro_trn_null_reply", [](std::int32_t h) { return rf_pro_trn(h, kPro246.data(), nullptr); }},
        Refusal{"desfile_ats_null", [](std::int32_t h) { return rf_desfile_ats(h, 1, nullptr); }},
        Refusal{"desfile_trn_n_255",
                [](std::int32_t h) { return rf_desfile_trn(h, 2, kData.data(), 255, reply_area.data(), &reply_length); }},
        Refusal{"desfile_trn_null_data",
                [](std::int32_t h) { return rf_desfile_trn(h, 2, nullptr, 1, reply_area.data(), &reply_length); }},
        Refusal{"desfile_trn_null_reply",
                [](std::int32_t h) { return rf_desfile_trn(h, 2, kData.data(), 1, nullptr, &reply_length); }},
        Refusal{"desfile_trn_null_length",
                [](std::int32_t h) { return rf_desfile_trn(h, 2, kData.data(), 1, reply_area.data(), nullptr); }},
        Refusal{"cpu_rst_null", [](std::int32_t h) { return rf_cpu_rst(h, 0, nullptr); }},
        Refusal{"cpu_trn_n_253", [](std::int32_t h) { return rf_cpu_trn(h, kShort253.data(), reply_area.data()); }},
        Refusal{"cpu_trn_null_buffer", [](std::int32_t h) { return rf_cpu_trn(h, nullptr, reply_area.data()); }},
        Refusal{"sam_rst_null", [](std::int32_t h) { return rf_sam_rst(h, 0, nullptr); }},
        Refusal{"sam_trn_n_253", [](std::int32_t h) { return rf_sam_trn(h, kShort253.data(), reply_area.data()); }},
        Refusal{"sam_trn_null_reply", [](std::int32_t h) { return rf_sam_trn(h, kShort252.data(), nullptr); }},
        Refusal{"sam_sel_rst_slot_4", [](std::int32_t h) { return rf_sam_sel_rst(h, 4, 0, reply_area.data()); }},
        Refusal{"sam_sel_trn_slot_4", [](std::int32_t h) { return rf_sam_sel_trn(h, 4, kShort252.data(), reply_area.data()); }},
        Refusal{"sam_sel_trn_n_253", [](std::int32_t h) { return rf_sam_sel_trn(h, 0, kShort253.data(), reply_area.data()); }},
        Refusal{"sam_sel_pps_slot_2", [](std::int32_t h) { return rf_sam_sel_pps(h, 2, 0x11, 0x22); }},
        Refusal{"sam_sel_pps_slot_3", [](std::int32_t h) { return rf_sam_sel_pps(h, 3, 0x11, 0x22); }},
        Refusal{"sam_sel_trans_slot_4",
                [](std::int32_t h) { return rf_sam_sel_trans(h, 4, 1, kData.data(), 2, reply_area.data()); }},
        Refusal{"sam_sel_trans_n_254",
                [](std::int32_t h) { return rf_sam_sel_trans(h, 0, 254, kData.data(), 2, reply_area.data()); }},
        Refusal{"sam_sel_trans_null_data",
                [](std::int32_t h) { return rf_sam_sel_trans(h, 0, 1, nullptr, 2, reply_area.data()); }},
        Refusal{"sam_sel_trans_null_reply", [](std::int32_t h) { return rf_sam_sel_trans(h, 0, 1, kData.data(), 2, nullptr); }},
        Refusal{"arm_sam_sel_rst_slot_4", [](std::int32_t h) { return ARM_sam_sel_rst(h, 4, 0, reply_area.data()); }},
        Refusal{"arm_sam_sel_trn_slot_4",
                [](std::int32_t h) { return ARM_sam_sel_trn(h, 4, 1, kData.data(), reply_area.data()); }},
        Refusal{"arm_sam_sel_trn_n_255",
                [](std::int32_t h) { return ARM_sam_sel_trn(h, 0, 255, kData.data(), reply_area.data()); }},
        Refusal{"arm_sam_sel_trn_null_data", [](std::int32_t h) { return ARM_sam_sel_trn(h, 0, 1, nullptr, reply_area.data()); }},
        Refusal{"arm_sam_sel_pps_slot_4", [](std::int32_t h) { return ARM_sam_sel_pps(h, 4, 0x11, 0x22); }},
        Refusal{"requestb_null", [](std::int32_t h) { return rf_requestb(h, 0, 0, 0, nullptr); }},
        Refusal{"mf2_protocol_n_18", [](std::int32_t h) { return mf2_protocol(h, 0x1234, 18, kData.data()); }},
        Refusal{"mf2_protocol_null_data", [](std::int32_t h) { return mf2_protocol(h, 0x1234, 1, nullptr); }},
        Refusal{"get_snr_null", [](std::int32_t h) { return rf_get_snr(h, nullptr); }},
        Refusal{"seek_card_null", [](std::int32_t h) { return SeekCard(h, nullptr); }},
        Refusal{"open_card_null_type",
                [](std::int32_t h) { return open_card(h, nullptr, reply_area.data()); }},
        Refusal{"open_card_null_card", [](std::int32_t h) { return open_card(h, &reply_length, nullptr); }}),
    case_name<Refusal>);
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Iso14443_4, HandleZeroRefused,
    ::testing::Values(
        Refusal{"apdu_trn", [](std::int32_t h) { return rf_apdu_trn(h, 0, 0, 0, 251, kData.data(), reply_area.data()); }},
        Refusal{"pro_trn", [](std::int32_t h) { return rf_pro_trn(h, kPro246.data(), reply_area.data()); }},
        Refusal{"desfile_ats", [](std::int32_t h) { return rf_desfile_ats(h, 1, reply_area.data()); }},
        Refusal{"desfile_pps", [](std::int32_t h) { return rf_desfile_pps(h, 0x11); }},
        Refusal{"sam_sel_trans",
                [](std::int32_t h) { return rf_sam_sel_trans(h, 3, 253, kData.data(), 255, reply_area.data()); }},
        Refusal{"haltb", [](std::int32_t h) { return rf_haltb(h, 0x04030201); }},
        Refusal{"get_snr", [](std::int32_t h) { return rf_get_snr(h, reply_area.data()); }}),
    case_name<Refusal>);
// clang-format on

// rf_desfile_ats remembers its identifier only once its command is out.
TEST(DesfileAts, IdentifierNotRememberedWhenNothingWasSent) {
  // Resets the library's shared state so that card_identifier starts from its initial value and
  // not from one left by an earlier test.
  tagport::testing::reset_library_state();
  // With a valid reply buffer, handle 0 alone gives TAGPORT_E_HANDLE_ZERO.
  EXPECT_EQ(rf_desfile_ats(0, 5, reply_area.data()), TAGPORT_E_HANDLE_ZERO);
  // A valid handle with a null reply buffer is refused as an argument error instead.
  EXPECT_EQ(rf_desfile_ats(1, 5, nullptr), TAGPORT_E_ARGUMENT);
  // Neither refused call stored the identifier 5, so it is still 0.
  EXPECT_EQ(tagport::testing::state().card_identifier, 0);
}

}  // namespace
}  // namespace tagport_test
