// SPDX-License-Identifier: MIT
// Processor cards, SAM slots and type B cards against the simulated reader:
// what each export sends, what it hands back, and the library's own checks
// of an answer (echo, parameter selection, halt answer, short replies).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "family_case.h"
#include "rig.h"
#include "tagport.h"
#include "tagsim/card_application.h"
#include "tagsim/processor_family.h"
#include "testing.h"

namespace reader_test {
namespace {

using tagsim::ReaderVariant;

// Joins the parts in the order given. Expected payloads below are built this way from a header and
// an APDU.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kAid(tagsim::kApplicationId.begin(), tagsim::kApplicationId.end());
// This is SELECT by name with Lc 8 followed by the application identifier. The 13 bytes (0x0D) it
// comes to are the length byte seen in the transmit payloads below.
const Bytes kSelectApplication = cat({{0x00, 0xA4, 0x04, 0x00, 0x08}, kAid});
// The FCI is 12 bytes. With the status word the select answer is 14 bytes, the length that
// DesfileTransmitApdu and the type B reply report.
const Bytes kFci = cat({{0x6F, 0x0A, 0x84, 0x08}, kAid});
const Bytes kOk = {0x90, 0x00};
// The demo values are taken from the simulator itself, so every expectation follows whatever card
// the simulator lays on.
const Bytes kDemoAts = tagsim::demo_type_a_card().ats;
const Bytes kDemoAtr = tagsim::demo_contact_card().atr;
const std::array<std::uint8_t, 4> kDemoPupi = tagsim::demo_type_b_card().pupi;
const Bytes kDemoPupiBytes(kDemoPupi.begin(), kDemoPupi.end());
const std::array<std::uint8_t, 4> kDemoTypeAUid = tagsim::demo_type_a_card().uid;
const Bytes kDemoTypeAUidBytes(kDemoTypeAUid.begin(), kDemoTypeAUid.end());

// Reads the first four bytes as a uint32 in host memory order, so the value holds the card's PUPI
// bytes in their stored order. The span must hold at least four bytes.
std::uint32_t as_identifier(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// A caller's buffer: header bytes, the length, the data.
Bytes framed(const Bytes& header, const Bytes& data) {
  // The length is one byte. For example, framed({0,0,0}, kSelectApplication) gives 00 00 00 0D and
  // then the 13 APDU bytes, which is exactly the ProTransmitSelect payload.
  return cat({header, {static_cast<std::uint8_t>(data.size())}, data});
}

// The reply area a call fills, and how much of it the reply covered.
struct Answer {
  std::int16_t status;
  Bytes data;
};

// The area is filled with 0xEE so that untouched bytes stand out. The reply length is taken from
// rf_get_datalen only on status 0; any other status gives empty data.
Answer whole_reply(const std::function<std::int16_t(std::uint8_t*)>& call) {
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> area;
  area.fill(0xEE);
  const std::int16_t status = call(area.data());
  const std::size_t length = status == 0 ? static_cast<std::size_t>(rf_get_datalen()) : 0;
  return {status, Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(length))};
}

// REQB followed by ATTRIB with the demo PUPI is what puts the type B card into the state where
// APDUs and halt are accepted.
void activate_type_b(std::int32_t h) {
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> atqb{};
  ASSERT_EQ(rf_requestb(h, 0, 0, 0, atqb.data()), 0);
  ASSERT_EQ(rf_attrib(h, as_identifier(kDemoPupi), 0x00, 0x00, 0x08, 0x01), 0);
}

// These fields are what check_last_frame reads from a row. command and payload describe only the
// last frame the call sends, not every frame.
struct CommandCase {
  std::string name;
  std::function<void(Rig&)> setup;
  std::function<std::int16_t(std::int32_t)> call;  // also checks what it got back
  std::int16_t status;
  std::uint8_t command;
  Bytes payload;
  std::function<void(Rig&)> after = nullptr;
  // The faults are set after the setup and rig.forget(), so the setup's own activation calls run
  // without them.
  std::vector<std::string> faults = {};  // switched on after the setup
};

void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

void type_a_card(Rig& rig) { rig.model().processor().place_type_a(tagsim::demo_type_a_card()); }
// The card is reset with rf_pro_rst, which activates it without a card identifier.
void type_a_active(Rig& rig) {
  type_a_card(rig);
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> ats{};
  ASSERT_EQ(rf_pro_rst(rig.handle(), ats.data()), 0);
}
// Activating through rf_desfile_ats with identifier 1 makes the library remember 1 for later
// parameter selection checks.
void type_a_with_identifier_1(Rig& rig) {
  type_a_card(rig);
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> ats{};
  ASSERT_EQ(rf_desfile_ats(rig.handle(), 1, ats.data()), 0);
}
void every_card(Rig& rig) { rig.model().processor().place_demo_cards(); }
// The cards are placed first and the variant is switched afterwards. The variant changes which
// command codes the SAM slot exports send.
void sam_slots(Rig& rig) {
  every_card(rig);
  rig.model().set_variant(ReaderVariant::SamSlots);
}
// On this variant the same command codes mean different slot operations than on the SamSlots
// variant.
void arm_sam_slots(Rig& rig) {
  every_card(rig);
  rig.model().set_variant(ReaderVariant::ArmSamSlots);
}
// The four-slot reader with slot 1's SAM reset.
void sam_slot_1_ready(Rig& rig) {
  sam_slots(rig);
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
  ASSERT_EQ(rf_sam_sel_rst(rig.handle(), 1, 0, atr.data()), 0);
}
// rf_sam_sel_trans on slot 1 with the select command, asking for the first m
// bytes of the answer; returns the status and the 20-byte area (0xEE before).
std::pair<std::int16_t, Bytes> sam_trans_first(std::int32_t h, std::uint8_t m) {
  std::array<std::uint8_t, 20> out;
  out.fill(0xEE);
  const auto result = rf_sam_sel_trans(h, 1, static_cast<std::uint8_t>(kSelectApplication.size()),
                                       kSelectApplication.data(), m, out.data());
  return {result, Bytes(out.begin(), out.end())};
}
void type_b_active(Rig& rig) {
  every_card(rig);
  activate_type_b(rig.handle());
}
void nothing(Rig&) {}

// GET CHALLENGE with Le 4. Four bytes plus the status word make the 6-byte replies checked below.
const Bytes kGetChallenge = {0x00, 0x84, 0x00, 0x00, 0x04};

// clang-format off
const CommandCase kCommands[] = {
    {"ProReset", type_a_card,
     [](std::int32_t h) {
       // rf_pro_rst sends command 0x5A with an empty payload and hands back the demo card's ATS.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_pro_rst(h, out); });
       EXPECT_EQ(answer.data, kDemoAts);
       return answer.status;
     },
     0, 0x5A, {}},
    {"ProResetNoCard", nothing,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       return rf_pro_rst(h, out.data());
     },
     tagsim::status::kNoCard, 0x5A, {}},
    {"ProTransmitSelect", type_a_active,
     [](std::int32_t h) {
       // The caller's buffer goes out verbatim as the 0x5B payload: 00 00 00, 0D and the select
       // APDU.
       const Bytes buffer = framed({0x00, 0x00, 0x00}, kSelectApplication);
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_pro_trn(h, buffer.data(), out); });
       EXPECT_EQ(answer.data, cat({kFci, kOk}));
       return answer.status;
     },
     0, 0x5B, cat({{0x00, 0x00, 0x00, 0x0D}, kSelectApplication})},
    {"ProHalt", type_a_active, [](std::int32_t h) { return rf_pro_halt(h); }, 0, 0x5C, {}},
    {"DesfileAtsRemembersTheIdentifier", type_a_card,
     [](std::int32_t h) {
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_desfile_ats(h, 1, out); });
       EXPECT_EQ(answer.data, kDemoAts);
       // The identifier passed in (1) is the one the library now holds for later PPS checks.
       EXPECT_EQ(tagport::testing::state().card_identifier, 1);
       return answer.status;
     },
     0, 0x6A, {0x01}},
    {"DesfileAtsRemembersWhenTheCardIsMissing", nothing,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       const auto result = rf_desfile_ats(h, 3, out.data());
       // The identifier is recorded even though the reader answers kNoCard, so a later PPS would
       // still expect identifier 3.
       EXPECT_EQ(tagport::testing::state().card_identifier, 3);
       return result;
     },
     tagsim::status::kNoCard, 0x6A, {0x03}},
    {"DesfilePpsAcceptsD1AfterIdentifier1", type_a_with_identifier_1, [](std::int32_t h) { return rf_desfile_pps(h, 0x11); },
     0, 0x6B, {0x11}},
    {"DesfilePpsAcceptsD0WithoutAts", type_a_active, [](std::int32_t h) { return rf_desfile_pps(h, 0x00); }, 0, 0x6B,
     {0x00}},
    // The library still expects identifier 1; the card was reset without one.
    {"DesfilePpsRejectsD0AfterIdentifier1",
     [](Rig& rig) {
       type_a_with_identifier_1(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> ats{};
       ASSERT_EQ(rf_pro_rst(rig.handle(), ats.data()), 0);
     },
     [](std::int32_t h) { return rf_desfile_pps(h, 0x00); }, TAGPORT_E_PPS_ANSWER, 0x6B, {0x00}},
    {"DesfilePpsEmptyAnswer", type_a_with_identifier_1, [](std::int32_t h) { return rf_desfile_pps(h, 0x00); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x6B, {0x00}, nullptr, {"short-reply=1"}},
    {"DesfileTransmitApdu", type_a_active,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> data;
       data.fill(0xEE);
       std::uint8_t length = 0xEE;
       // The block byte 0x02 goes in front of the APDU. The length comes back as 14 (12 FCI bytes
       // plus 9000), and byte 15 keeping 0xEE shows that nothing past the reply was written.
       const auto result = rf_desfile_trn(h, 0x02, kSelectApplication.data(),
                                          static_cast<std::uint8_t>(kSelectApplication.size()), data.data(), &length);
       EXPECT_EQ(length, 14);
       EXPECT_EQ(Bytes(data.begin(), data.begin() + 15), cat({kFci, kOk, {0xEE}}));
       return result;
     },
     0, 0x6C, cat({{0x02}, kSelectApplication})},
    {"DesfileTransmitHeaderAloneGivesLength0", type_a_active,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> data;
       data.fill(0xEE);
       std::uint8_t length = 0xEE;
       // With no data pointer and length 0, the payload is just the block byte 03. A length of 0
       // is reported and the data area is left alone.
       const auto result = rf_desfile_trn(h, 0x03, nullptr, 0, data.data(), &length);
       EXPECT_EQ(length, 0);
       EXPECT_EQ(data[0], 0xEE);
       return result;
     },
     0, 0x6C, {0x03}},
    {"DesfileTransmitWrongEcho", type_a_active,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> data;
       data.fill(0xEE);
       std::uint8_t length = 0xEE;
       // The wrong-echo fault makes the library refuse the answer with TAGPORT_E_BLOCK_ECHO before
       // writing either the length or the data.
       const auto result = rf_desfile_trn(h, 0x02, kGetChallenge.data(), 5, data.data(), &length);
       EXPECT_EQ(length, 0xEE);
       EXPECT_EQ(data[0], 0xEE);
       return result;
     },
     TAGPORT_E_BLOCK_ECHO, 0x6C, cat({{0x02}, kGetChallenge}), nullptr, {"wrong-echo=1"}},
    {"DesfileTransmitEmptyReply", type_a_active,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> data;
       data.fill(0xEE);
       std::uint8_t length = 0xEE;
       // Under the short-reply fault the status is TAGPORT_E_REPLY_TOO_SHORT and the length output
       // keeps its 0xEE.
       const auto result = rf_desfile_trn(h, 0x03, nullptr, 0, data.data(), &length);
       EXPECT_EQ(length, 0xEE);
       return result;
     },
     TAGPORT_E_REPLY_TOO_SHORT, 0x6C, {0x03}, nullptr, {"short-reply=1"}},
    {"TclPps", type_a_active, [](std::int32_t h) { return TCL_Command_PPS(h, 0x11); }, 0, 0x59, {0x11}},
    {"TclPpsCardWithIdentifier", type_a_with_identifier_1, [](std::int32_t h) { return TCL_Command_PPS(h, 0x11); },
     TAGPORT_E_TCL_PPS_ANSWER, 0x59, {0x11}},
    {"CpuReset", every_card,
     [](std::int32_t h) {
       // The slot argument 0x01 is the entire 0x5D payload, and the reply is the contact card's
       // ATR.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_cpu_rst(h, 0x01, out); });
       EXPECT_EQ(answer.data, kDemoAtr);
       return answer.status;
     },
     0, 0x5D, {0x01}},
    {"CpuTransmitChallenge",
     [](Rig& rig) {
       every_card(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
       // The contact card is powered with rf_cpu_rst first; CpuTransmitUnpowered below skips this
       // step.
       ASSERT_EQ(rf_cpu_rst(rig.handle(), 0, atr.data()), 0);
     },
     [](std::int32_t h) {
       // Two header bytes, then length 05, then the challenge APDU. The buffer is sent unchanged
       // as the 0x5E payload.
       const Bytes buffer = framed({0x00, 0x00}, kGetChallenge);
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_cpu_trn(h, buffer.data(), out); });
       EXPECT_EQ(answer.data.size(), 6u);
       EXPECT_EQ(Bytes(answer.data.end() - 2, answer.data.end()), kOk);
       return answer.status;
     },
     0, 0x5E, cat({{0x00, 0x00, 0x05}, kGetChallenge})},
    {"CpuTransmitUnpowered", every_card,
     [](std::int32_t h) {
       const Bytes buffer = framed({0x00, 0x00}, kGetChallenge);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       // The frame is still sent without a prior reset. The simulator answers kNoCard because the
       // card was never powered.
       return rf_cpu_trn(h, buffer.data(), out.data());
     },
     tagsim::status::kNoCard, 0x5E, cat({{0x00, 0x00, 0x05}, kGetChallenge})},
    {"SamReset", every_card,
     [](std::int32_t h) {
       // rf_sam_rst puts slot 0 (0x00) in the payload and receives demo SAM 0's ATR.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_sam_rst(h, 0, out); });
       EXPECT_EQ(answer.data, tagsim::demo_sam(0).atr);
       return answer.status;
     },
     0, 0x3C, {0x00}},
    // The buffer 00 00 05 and five bytes make an eight-byte payload.
    {"SamTransmitEightBytePayload",
     [](Rig& rig) {
       every_card(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
       ASSERT_EQ(rf_sam_rst(rig.handle(), 0, atr.data()), 0);
     },
     [](std::int32_t h) {
       const Bytes buffer = framed({0x00, 0x00}, kGetChallenge);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       return rf_sam_trn(h, buffer.data(), out.data());
     },
     0, 0x3D, {0x00, 0x00, 0x05, 0x00, 0x84, 0x00, 0x00, 0x04}},
    {"SamOff", every_card, [](std::int32_t h) { return rf_sam_off(h); }, 0, 0x3E, {}},
    {"SamSelResetSlot2", sam_slots,
     [](std::int32_t h) {
       // The payload carries only the 0x00 argument, so slot 2 is expressed by the command code
       // alone (0x0C). Slot 3 transmit uses 0x0F and slot 1 PPS uses 0x11.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_sam_sel_rst(h, 2, 0x00, out); });
       EXPECT_EQ(answer.data, tagsim::demo_sam(2).atr);
       return answer.status;
     },
     0, 0x0C, {0x00}},
    {"SamSelTransmitSlot3",
     [](Rig& rig) {
       sam_slots(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
       ASSERT_EQ(rf_sam_sel_rst(rig.handle(), 3, 0, atr.data()), 0);
     },
     [](std::int32_t h) {
       const Bytes buffer = framed({0x00, 0x00}, kSelectApplication);
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_sam_sel_trn(h, 3, buffer.data(), out); });
       EXPECT_EQ(answer.data, cat({kFci, kOk}));
       return answer.status;
     },
     0, 0x0F, cat({{0x00, 0x00, 0x0D}, kSelectApplication})},
    {"SamSelPpsSlot1", sam_slot_1_ready, [](std::int32_t h) { return rf_sam_sel_pps(h, 1, 0x11, 0x96); }, 0, 0x11,
     {0x11, 0x96},
     [](Rig& rig) {
       // The simulator stored both PPS bytes for slot 1 in the order they were given.
       EXPECT_EQ(rig.model().processor().sam_parameters(1), (std::array<std::uint8_t, 2>{0x11, 0x96}));
     }},
    // n, m, then the data; exactly the answer's first m bytes come back.
    {"SamSelTransCopiesMBytes", sam_slot_1_ready,
     [](std::int32_t h) {
       // n = 13 (0x0D) and m = 12 (0x0C) lead the payload. The 12 FCI bytes are copied, and the
       // 13th byte keeps 0xEE because the status word is beyond m.
       const auto [result, out] = sam_trans_first(h, 12);
       EXPECT_EQ(Bytes(out.begin(), out.begin() + 13), cat({kFci, {0xEE}}));
       return result;
     },
     0, 0x22, cat({{0x0D, 0x0C}, kSelectApplication})},
    // An answer of 14 bytes has no 16 first bytes: nothing comes back.
    {"SamSelTransAnswerShorterThanM", sam_slot_1_ready,
     [](std::int32_t h) {
       // The payload still carries m as 0x10. The 20-byte area is compared whole to show that not
       // even a partial copy happened.
       const auto [result, out] = sam_trans_first(h, 16);
       EXPECT_EQ(out, Bytes(20, 0xEE));
       return result;
     },
     TAGPORT_E_REPLY_TOO_SHORT, 0x22, cat({{0x0D, 0x10}, kSelectApplication})},
    // The same code 0x0A: slot 0 parameter selection here, slot 1 reset there.
    {"ArmPpsSlot0SharesTheCodeOfSlot1Reset",
     [](Rig& rig) {
       arm_sam_slots(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
       // Slot 0 is reset on the ARM reader before its PPS, using the ARM export.
       ASSERT_EQ(ARM_sam_sel_rst(rig.handle(), 0, 0, atr.data()), 0);
     },
     [](std::int32_t h) { return ARM_sam_sel_pps(h, 0, 0x11, 0x96); }, 0, 0x0A, {0x11, 0x96}},
    {"RfSlot1ResetOnTheArmReader", arm_sam_slots,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       // The rf_ export sends 0x0A for slot 1 reset. On the ARM reader that code is slot 0 PPS, so
       // the lone 0x00 payload byte is answered with kBadArgument.
       return rf_sam_sel_rst(h, 1, 0, out.data());
     },
     tagsim::status::kBadArgument, 0x0A, {0x00}},
    {"ArmResetSlot3", arm_sam_slots,
     [](std::int32_t h) {
       // The ARM export resets slot 3 with code 0x1B and gets demo SAM 3's ATR.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return ARM_sam_sel_rst(h, 3, 0x00, out); });
       EXPECT_EQ(answer.data, tagsim::demo_sam(3).atr);
       return answer.status;
     },
     0, 0x1B, {0x00}},
    {"ArmTransmitSlot2",
     [](Rig& rig) {
       arm_sam_slots(rig);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atr{};
       ASSERT_EQ(ARM_sam_sel_rst(rig.handle(), 2, 0, atr.data()), 0);
     },
     [](std::int32_t h) {
       // The ARM transmit sends the length byte and the APDU with no header bytes: 05 followed by
       // the challenge.
       const Answer answer = whole_reply(
           [&](std::uint8_t* out) { return ARM_sam_sel_trn(h, 2, 5, kGetChallenge.data(), out); });
       EXPECT_EQ(answer.data.size(), 6u);
       return answer.status;
     },
     0, 0x19, cat({{0x05}, kGetChallenge})},
    {"RequestB", every_card,
     [](std::int32_t h) {
       // The ATQB is 12 bytes long. It starts with 0x50, followed by the four PUPI bytes.
       const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_requestb(h, 0x00, 0x00, 0x00, out); });
       EXPECT_EQ(answer.data.size(), 12u);
       EXPECT_EQ(answer.data[0], 0x50);
       EXPECT_EQ(Bytes(answer.data.begin() + 1, answer.data.begin() + 5), kDemoPupiBytes);
       return answer.status;
     },
     0, 0x61, {0x00, 0x00, 0x00}},
    // The byte given second among the bytes goes last.
    {"AttribArgumentOrder",
     [](Rig& rig) {
       // Distinct PUPI bytes 01 02 03 04 make the byte order of the identifier in the frame
       // visible.
       auto card = tagsim::demo_type_b_card();
       card.pupi = {0x01, 0x02, 0x03, 0x04};
       rig.model().processor().place_type_b(card);
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atqb{};
       ASSERT_EQ(rf_requestb(rig.handle(), 0, 0, 0, atqb.data()), 0);
     },
     [](std::int32_t h) {
       const Bytes identifier = {0x01, 0x02, 0x03, 0x04};
       // After the identifier, the arguments 08 00 08 01 go out as 00 08 01 08.
       return rf_attrib(h, as_identifier(identifier), 0x08, 0x00, 0x08, 0x01);
     },
     0, 0x63, {0x01, 0x02, 0x03, 0x04, 0x00, 0x08, 0x01, 0x08}},
    {"AttribUnknownCard", every_card,
     [](std::int32_t h) {
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> atqb{};
       EXPECT_EQ(rf_requestb(h, 0, 0, 0, atqb.data()), 0);
       // The frame is still sent for a PUPI no card has, with arguments 00 00 08 01 going out as
       // 00 08 01 00. The simulator answers kNoCard.
       return rf_attrib(h, 0x11111111, 0, 0, 0x08, 0x01);
     },
     tagsim::status::kNoCard, 0x63, {0x11, 0x11, 0x11, 0x11, 0x00, 0x08, 0x01, 0x00}},
    {"ApduTransmitTypeB", type_b_active,
     [](std::int32_t h) {
       const Answer answer = whole_reply([&](std::uint8_t* out) {
         // The payload is 00 00 00 0D and then the APDU. The reply comes back with 00 00 00 and
         // the length 14 in front of the FCI and 9000.
         return rf_apdu_trn(h, 0, 0, 0, static_cast<std::uint8_t>(kSelectApplication.size()),
                            kSelectApplication.data(), out);
       });
       EXPECT_EQ(answer.data, cat({{0, 0, 0, 14}, kFci, kOk}));
       return answer.status;
     },
     0, 0x64, cat({{0x00, 0x00, 0x00, 0x0D}, kSelectApplication})},
    {"HaltB", type_b_active, [](std::int32_t h) { return rf_haltb(h, as_identifier(kDemoPupi)); }, 0, 0x64,
     cat({{0x00, 0x00, 0x00, 0x05, 0x50}, kDemoPupiBytes}),
     [](Rig& rig) { EXPECT_TRUE(rig.model().processor().type_b_halted()); }},
    {"HaltBShortReply", type_b_active, [](std::int32_t h) { return rf_haltb(h, as_identifier(kDemoPupi)); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x64, cat({{0x00, 0x00, 0x00, 0x05, 0x50}, kDemoPupiBytes}), nullptr,
     {"short-reply=1"}},
    {"HaltBNoSuchCard", type_b_active, [](std::int32_t h) { return rf_haltb(h, 0x01010101); }, tagsim::status::kNoCard,
     0x64, {0x00, 0x00, 0x00, 0x05, 0x50, 0x01, 0x01, 0x01, 0x01}},
    {"SelectProtocol", nothing, [](std::int32_t h) { return rf_select_protocal(h, 0x42); }, 0, 0x60, {0x42},
     [](Rig& rig) { EXPECT_EQ(rig.model().processor().protocol(), 0x42); }},
    {"SetWorkMode", nothing, [](std::int32_t h) { return set_work_mode(h, 0x41); }, 0, 0x60, {0x41}},
    {"Mf2ProtocolValueLowByteFirst", nothing,
     [](std::int32_t h) {
       // The 16-bit value goes out low byte first (34 12), then the count 02 and the data. The
       // after check reads the same five bytes from the simulator.
       const Bytes data = {0xA1, 0xA2};
       return mf2_protocol(h, 0x1234, 2, data.data());
     },
     0, 0x58, {0x34, 0x12, 0x02, 0xA1, 0xA2},
     [](Rig& rig) { EXPECT_EQ(rig.model().processor().mf2_command(), (Bytes{0x34, 0x12, 0x02, 0xA1, 0xA2})); }},
    {"SeekCard", every_card,
     [](std::int32_t h) {
       // The area is one byte longer than the UID, so the 0xEE in the fifth byte shows that
       // SeekCard writes exactly four bytes.
       std::array<std::uint8_t, 5> card;
       card.fill(0xEE);
       const auto result = SeekCard(h, card.data());
       EXPECT_EQ(Bytes(card.begin(), card.end()), cat({kDemoTypeAUidBytes, {0xEE}}));
       return result;
     },
     0, 0x58, {}},
    {"SeekCardShortReply", every_card,
     [](std::int32_t h) {
       // Under the short-reply fault, none of the four bytes are written.
       std::array<std::uint8_t, 4> card;
       card.fill(0xEE);
       const auto result = SeekCard(h, card.data());
       EXPECT_EQ(Bytes(card.begin(), card.end()), Bytes(4, 0xEE));
       return result;
     },
     TAGPORT_E_REPLY_TOO_SHORT, 0x58, {}, nullptr, {"short-reply=1"}},
    {"OpenCard", every_card,
     [](std::int32_t h) {
       // open_card reports type 0x01 and the demo type A card's four-byte UID.
       std::uint8_t type = 0xEE;
       std::array<std::uint8_t, 4> card{};
       const auto result = open_card(h, &type, card.data());
       EXPECT_EQ(type, 0x01);
       EXPECT_EQ(Bytes(card.begin(), card.end()), kDemoTypeAUidBytes);
       return result;
     },
     0, 0x90, {}},
    // A memory card needs authentication before its blocks can be read.
    {"GetSnrStopsAtTheFailingRead", [](Rig& rig) { rig.model().add_card(tagsim::demo_card()); },
     [](std::int32_t h) {
       // The last frame is the block read 0x46 with payload 00. It fails with kNotAuthenticated,
       // and the serial area stays at its 0xEE fill.
       std::array<std::uint8_t, 7> serial;
       serial.fill(0xEE);
       const auto result = rf_get_snr(h, serial.data());
       EXPECT_EQ(Bytes(serial.begin(), serial.end()), Bytes(7, 0xEE));
       return result;
     },
     tagsim::status::kNotAuthenticated, 0x46, {0x00}},
};
// clang-format on

class ProcessorCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ProcessorCommands, SentAndAnswered) {
  // Every command row runs over the serial link on a reader with no memory cards.
  Rig rig(Link::Serial, {.cards = {}});
  check_last_frame(rig, GetParam());
}

// Row names become the test names, so each name must be unique and a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Serial, ProcessorCommands, ::testing::ValuesIn(kCommands),
                         [](const auto& row_info) { return row_info.param.name; });

// rf_get_snr's steps, frame by frame, up to the read that fails.
TEST(GetSnr, RequestAnticollisionSelectRead) {
  // The rig is built with its default options here, unlike the table rows above, which empty the
  // card list.
  Rig rig(Link::Serial);
  std::array<std::uint8_t, 7> serial{};
  EXPECT_EQ(rf_get_snr(rig.handle(), serial.data()), tagsim::status::kNotAuthenticated);
  std::string commands;
  // Each frame's one command byte is rendered as hex and followed by a space.
  for (const auto& frame : rig.exchanges()) commands += tagsim::hex(std::span(&frame.command, 1)) + " ";
  EXPECT_EQ(commands, "41 42 43 46 ");
  EXPECT_EQ(tagsim::hex(rig.exchanges()[0].payload), "01");
}

class ApduRoundTrip : public ::testing::TestWithParam<Link> {};

struct ApduStep {
  Bytes apdu;
  Bytes response;  // data and status word
};

// An APDU session on the type A card: the application's answers and status
// words, and a file written and read back.
TEST_P(ApduRoundTrip, TypeACardApplication) {
  // The session runs on both links with 256-byte USB reports.
  Rig rig(GetParam(), {.cards = {}, .report_length = 256});
  rig.model().processor().place_type_a(tagsim::demo_type_a_card());
  const std::int32_t h = rig.handle();
  const Answer ats = whole_reply([&](std::uint8_t* out) { return rf_pro_rst(h, out); });
  ASSERT_EQ(ats.status, 0);
  EXPECT_EQ(ats.data, kDemoAts);

  // clang-format off
  const ApduStep steps[] = {
      {{0x00, 0xB0, 0x00, 0x00, 0x04}, {0x69, 0x86}},  // no file selected yet
      {cat({{0x00, 0xA4, 0x04, 0x00, 0x08}, Bytes(8, 0x11)}), {0x6A, 0x82}},
      {kSelectApplication, cat({kFci, kOk})},
      {{0x00, 0xA4, 0x00, 0x0C, 0x02, 0x00, 0x01}, kOk},
      {{0x00, 0xD6, 0x00, 0x02, 0x05, 'H', 'E', 'L', 'L', 'O'}, kOk},
      {{0x00, 0xB0, 0x00, 0x00, 0x08}, {'T', 'Y', 'H', 'E', 'L', 'L', 'O', 'C', 0x90, 0x00}},
      {{0x00, 0xD6, 0x00, 0x3E, 0x03, 1, 2, 3}, {0x67, 0x00}},  // past the file's end
      {{0x00, 0xD6, 0x82, 0x00, 0x01, 0x00}, {0x69, 0x82}},     // the issuer file is read only
      {{0x00, 0xB0, 0x82, 0x00, 0x04}, {0x10, 0x20, 0x30, 0x40, 0x90, 0x00}},
      {{0x00, 0x84, 0x00, 0x00, 0x05}, {0x67, 0x00}},
      {{0x80, 0xCA, 0x00, 0x00, 0x00}, {0x6E, 0x00}},
      {{0x00, 0xCA, 0x00, 0x00, 0x00}, {0x6D, 0x00}},
  };
  // clang-format on
  for (const ApduStep& step : steps) {
    // Each APDU is framed with three header bytes. The call status stays 0 even for error status
    // words, because the status word arrives in the data.
    const Bytes buffer = framed({0x00, 0x00, 0x00}, step.apdu);
    const Answer answer = whole_reply([&](std::uint8_t* out) { return rf_pro_trn(h, buffer.data(), out); });
    EXPECT_EQ(answer.status, 0) << tagsim::hex(step.apdu);
    EXPECT_EQ(tagsim::hex(answer.data), tagsim::hex(step.response)) << tagsim::hex(step.apdu);
  }
  // The file is read straight from the simulator. Writing HELLO at offset 2 over a file that
  // begins with TY and has C at offset 7 gives TYHELLOC.
  const auto written = rig.model().processor().type_a_application()->file(tagsim::kDataFile);
  EXPECT_EQ(std::string(written.begin(), written.begin() + 8), std::string("TYHELLOC"));
  EXPECT_EQ(rf_pro_halt(h), 0);
}

// Type B: wake, activate, an APDU through the transparent transmit, halt.
TEST_P(ApduRoundTrip, TypeBCard) {
  Rig rig(GetParam(), {.cards = {}, .report_length = 256});
  rig.model().processor().place_type_b(tagsim::demo_type_b_card());
  const std::int32_t h = rig.handle();
  activate_type_b(h);
  const Bytes read_issuer = {0x00, 0xB0, 0x82, 0x00, 0x04};
  // The application is selected first so that the issuer file read below succeeds.
  ASSERT_EQ(rf_apdu_trn(h, 0, 0, 0, static_cast<std::uint8_t>(kSelectApplication.size()), kSelectApplication.data(),
                        std::array<std::uint8_t, TAGPORT_MAX_REPLY>{}.data()),
            0);
  const Answer answer =
      whole_reply([&](std::uint8_t* out) { return rf_apdu_trn(h, 0, 0, 0, 5, read_issuer.data(), out); });
  EXPECT_EQ(answer.status, 0);
  // The reply length 06 covers the four file bytes and 9000. This card's issuer file ends in 41,
  // whereas the type A card's ends in 40.
  EXPECT_EQ(tagsim::hex(answer.data), "00 00 00 06 10 20 30 41 90 00");
  EXPECT_EQ(rf_haltb(h, as_identifier(kDemoPupi)), 0);
  // A halted card wakes only for a request with the wake-up bit.
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> atqb{};
  EXPECT_EQ(rf_requestb(h, 0, 0x00, 0, atqb.data()), tagsim::status::kNoCard);
  // 0x08 in the second argument is the wake-up bit that the halted card answers.
  EXPECT_EQ(rf_requestb(h, 0, 0x08, 0, atqb.data()), 0);
}

// The same sessions run over the serial and USB links, named by link_name.
INSTANTIATE_TEST_SUITE_P(Links, ApduRoundTrip, ::testing::Values(Link::Serial, Link::Hid),
                         [](const auto& row_info) { return link_name(row_info.param); });

// The remembered identifier is set when the command is out, even if the
// reader then never answers.
TEST(DesfileAts, IdentifierKeptWhenTheAnswerNeverComes) {
  Rig rig(Link::Serial, {.cards = {}});
  rig.model().processor().place_type_a(tagsim::demo_type_a_card());
  // The NoReply fault is set for a single exchange, so the rf_desfile_ats command goes out but
  // receives no answer.
  rig.faults().set(tagsim::Fault::NoReply, 1);
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> ats;
  ats.fill(0xEE);
  // The status is TAGPORT_E_NO_ANSWER, yet identifier 4 is held and the ATS area keeps its 0xEE
  // fill.
  EXPECT_EQ(rf_desfile_ats(rig.handle(), 4, ats.data()), TAGPORT_E_NO_ANSWER);
  EXPECT_EQ(tagport::testing::state().card_identifier, 4);
  EXPECT_EQ(ats[0], 0xEE);
}

}  // namespace
}  // namespace reader_test
