// SPDX-License-Identifier: MIT
// The AT88RF020, SRIX4K and AT080 exports against tags in the simulated
// reader's field, on both links: the frames sent, the statuses (the tags'
// own, the echo tests', the library's for broken answers) and what the tags
// hold afterwards.
#include <gtest/gtest.h>

#include <array>

#include "family_case.h"
#include "tagport.h"
#include "tagsim/tags_family.h"

namespace reader_test {
namespace {

// ---- AT88RF020 ---------------------------------------------------------

// rf_apdu_trn's header and length, then the 10-byte tag command.
Bytes tag_frame(std::uint8_t command_byte, std::uint8_t page, const Bytes& data) {
  // The frame is rf_apdu_trn's three-byte header and length 0x0A, then the command byte, the page
  // and eight data bytes with shorter data right-aligned behind zero padding. For example,
  // tag_frame(0x32, 0, {0x20, 0, 0, 0}) gives 00 00 00 0A 32 00 00 00 00 00 20 00 00 00. In these
  // cases the command byte's high four bits carry the tag identifier and its low four bits the
  // operation, such as 0x34 for a read by tag 3. `data` must hold at most eight bytes.
  Bytes frame = {0x00, 0x00, 0x00, 0x0A, command_byte, page};
  frame.insert(frame.end(), 8 - data.size(), 0x00);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

// Because the identifier is 3, every command to the demo tag starts with 0x3 in its high nibble:
// 0x34, 0x33, 0x36 and so on.
constexpr std::uint8_t kId = 3;  // the demo tag's identifier
// These bytes are written to page 9, which the Write case then finds at memory bytes 72 to 79 (9 ×
// 8). CheckWrongBytes sends them as check bytes, and the tag refuses them.
const Bytes kPageData = sequence_bytes(8, 0x71);
// These are the check bytes the demo tag accepts. checked_at88rf020 sends them, so that later
// commands meet a tag whose status is checked.
const Bytes kCheckBytes = {'T', 'A', 'G', 'S', 'I', 'M', '0', '1'};

// The demo tag starts with page 0 locked: WriteLockedPageAfterCheck is refused there. So
// LockAfterCheck's mask 0x20 leaves locked_pages at 0x21.
void lay_at88rf020(Rig& rig) { rig.model().tags().put_at88rf020(tagsim::demo_at88rf020()); }

// The fault name is kept as a pointer, which holds only because every caller passes a string
// literal. The fault is armed after the tag is laid, since laying the tag may replace the tag
// state that carries it.
std::function<void(Rig&)> at88rf020_with(const char* fault) {
  return [fault](Rig& rig) {
    lay_at88rf020(rig);
    ASSERT_TRUE(rig.model().tags().set_fault(fault));
  };
}

// Only a check answered with status 0 lets the setup go on. That puts the tag into the checked
// state that WriteAfterCheck, WriteLockedPageAfterCheck and LockAfterCheck need.
void checked_at88rf020(Rig& rig) {
  lay_at88rf020(rig);
  ASSERT_EQ(at88rf020_check(rig.handle(), kId, kCheckBytes.data()), 0);
}

// The buffer is filled with 0xEE beforehand, so the comparison also shows how many bytes
// at88rf020_read wrote: `expected` followed by 0xEE up to 15 bytes. ReadPage expects eight 0x05
// bytes then seven 0xEE. Failing reads pass an empty `expected`, which demands all fifteen bytes
// untouched. The lambda copies its arguments because it outlives this call.
std::function<std::int16_t(std::int32_t)> read_page(std::uint8_t identifier, std::uint8_t page, Bytes expected) {
  return [=](std::int32_t h) {
    std::array<std::uint8_t, 15> data;
    data.fill(0xEE);
    const std::int16_t result = at88rf020_read(h, identifier, page, data.data());
    Bytes want = expected;
    want.resize(data.size(), 0xEE);
    EXPECT_EQ(tagsim::hex(data), tagsim::hex(want));
    return result;
  };
}

// clang-format off
const FamilyCase kAt88rf020Cases[] = {
    {"ReadPage", lay_at88rf020, read_page(kId, 5, Bytes(8, 0x05)), 0, {{0x64, tag_frame(0x34, 5, {})}}},
    // 0x13 * 16 kept to 8 bits is 0x30: the same tag.
    {"ReadIdentifierWithHighBits", lay_at88rf020, read_page(0x13, 5, Bytes(8, 0x05)), 0,
     {{0x64, tag_frame(0x34, 5, {})}}},
    {"ReadPageBeyondTheTag", lay_at88rf020, read_page(kId, 40, {}), tagsim::at88_status::kBadPage,
     {{0x64, tag_frame(0x34, 40, {})}}},
    {"OtherIdentifierGetsNoAnswer", lay_at88rf020, read_page(4, 5, {}), tagsim::status::kNoCard,
     {{0x64, tag_frame(0x44, 5, {})}}},
    {"Write", lay_at88rf020, [](std::int32_t h) { return at88rf020_write(h, kId, 9, kPageData.data()); }, 0,
     {{0x64, tag_frame(0x33, 9, kPageData)}},
     [](Rig& rig) {
       // Page 9 lies at bytes 72 to 79 of the tag's memory, at eight bytes per page.
       const auto tag = rig.model().tags().at88rf020();
       EXPECT_EQ(Bytes(tag->memory.begin() + 72, tag->memory.begin() + 80), kPageData);
     }},
    // The tag's status 0x20 (checked) has no error in its low four bits.
    {"WriteAfterCheck", checked_at88rf020,
     [](std::int32_t h) { return at88rf020_write(h, kId, 9, kPageData.data()); }, 0,
     {{0x64, tag_frame(0x33, 9, kPageData)}}},
    {"WriteLockedPageAfterCheck", checked_at88rf020,
     [](std::int32_t h) { return at88rf020_write(h, kId, 0, kPageData.data()); },
     tagsim::at88_status::kChecked | tagsim::at88_status::kLocked, {{0x64, tag_frame(0x33, 0, kPageData)}}},
    {"CheckWrongBytes", lay_at88rf020, [](std::int32_t h) { return at88rf020_check(h, kId, kPageData.data()); },
     tagsim::at88_status::kNotChecked, {{0x64, tag_frame(0x36, 0, kPageData)}}},
    {"LockBeforeCheck", lay_at88rf020,
     [](std::int32_t h) { return at88rf020_lock(h, kId, Bytes{0x20, 0, 0, 0}.data()); },
     tagsim::at88_status::kNotChecked, {{0x64, tag_frame(0x32, 0, {0x20, 0, 0, 0})}}},
    {"LockAfterCheck", checked_at88rf020,
     [](std::int32_t h) { return at88rf020_lock(h, kId, Bytes{0x20, 0, 0, 0}.data()); }, 0,
     {{0x64, tag_frame(0x32, 0, {0x20, 0, 0, 0})}},
     [](Rig& rig) { EXPECT_EQ(rig.model().tags().at88rf020()->locked_pages, 0x21u); }},
    {"Count", lay_at88rf020, [](std::int32_t h) { return at88rf020_count(h, kId, sequence_bytes(6, 1).data()); }, 0,
     {{0x64, tag_frame(0x3E, 0, sequence_bytes(6, 1))}},
     [](Rig& rig) {
       // A single count leaves the counter at 1 and keeps the six bytes that were sent, exactly as
       // they went out.
       const auto tag = rig.model().tags().at88rf020();
       EXPECT_EQ(tag->counted, 1u);
       EXPECT_EQ(Bytes(tag->last_count.begin(), tag->last_count.end()), sequence_bytes(6, 1));
     }},
    {"DeselectThenSilence", lay_at88rf020,
     [](std::int32_t h) {
       // The deselect itself answers 0. After it the tag stays silent, so the read that follows
       // still goes out as a frame but ends in kNoCard.
       EXPECT_EQ(at88rf020_deselect(h, kId), 0);
       std::array<std::uint8_t, 14> data{};
       return at88rf020_read(h, kId, 1, data.data());
     },
     tagsim::status::kNoCard, {{0x64, tag_frame(0x3A, 0, {})}, {0x64, tag_frame(0x34, 1, {})}}},
    {"WrongEchoRefused", at88rf020_with("tag-wrong-echo"), read_page(kId, 5, {}), TAGPORT_E_WRONG_ECHO,
     {{0x64, tag_frame(0x34, 5, {})}}},
    {"WriteWrongEchoRefused", at88rf020_with("tag-wrong-echo"),
     [](std::int32_t h) { return at88rf020_write(h, kId, 9, kPageData.data()); }, TAGPORT_E_WRONG_ECHO,
     {{0x64, tag_frame(0x33, 9, kPageData)}}},
    {"LongReplyRefused", at88rf020_with("tag-long-reply"), read_page(kId, 5, {}), TAGPORT_E_REPLY_TOO_LONG,
     {{0x64, tag_frame(0x34, 5, {})}}},
    {"AnswerLength17Refused", at88rf020_with("tag-count-17"), read_page(kId, 5, {}), TAGPORT_E_REPLY_TOO_LONG,
     {{0x64, tag_frame(0x34, 5, {})}}},
    {"AnswerLength1Refused", at88rf020_with("tag-count-1"),
     [](std::int32_t h) { return at88rf020_deselect(h, kId); }, TAGPORT_E_REPLY_TOO_SHORT,
     {{0x64, tag_frame(0x3A, 0, {})}}},
};
// clang-format on

// ---- SRIX4K ------------------------------------------------------------

constexpr std::uint8_t kChip = 0x5A;

// This puts the demo SRIX4K in the field in its initial state. Nothing has polled or selected it
// yet.
void lay_srix4k(Rig& rig) { rig.model().tags().put_srix4k(tagsim::demo_srix4k()); }

// The chip identifier has to come from the poll, because select must name the chip that answered.
// Both steps must return 0 before the read and write cases run against a Selected tag.
void selected_srix4k(Rig& rig) {
  lay_srix4k(rig);
  std::uint8_t chip = 0;
  ASSERT_EQ(srix4k_poll(rig.handle(), &chip), 0);
  ASSERT_EQ(srix4k_select(rig.handle(), chip), 0);
}

// This is the simulator's view of the tag's state, which the test compares after a case to see
// what the command did to the tag.
tagsim::Srix4kTag::State srix4k_state(Rig& rig) { return rig.model().tags().srix4k()->state; }

// clang-format off
const FamilyCase kSrix4kCases[] = {
    {"Poll", lay_srix4k,
     [](std::int32_t h) {
       // The demo tag answers the poll with chip identifier 0x5A. The poll frame 0x67 carries no
       // payload.
       std::uint8_t chip = 0;
       const std::int16_t result = srix4k_poll(h, &chip);
       EXPECT_EQ(chip, kChip);
       return result;
     },
     0, {{0x67, {}}}, [](Rig& rig) { EXPECT_EQ(srix4k_state(rig), tagsim::Srix4kTag::State::Inventory); }},
    {"PollEmptyField", nullptr,
     [](std::int32_t h) {
       // The output byte is preset to 0xEE and must still hold it afterwards: with no tag in the
       // field the library writes nothing to `chip`.
       std::uint8_t chip = 0xEE;
       const std::int16_t result = srix4k_poll(h, &chip);
       EXPECT_EQ(chip, 0xEE);
       return result;
     },
     tagsim::status::kNoCard, {{0x67, {}}}},
    {"Select", lay_srix4k, [](std::int32_t h) { return srix4k_select(h, kChip); }, 0, {{0x68, {0x0E, kChip}}},
     [](Rig& rig) { EXPECT_EQ(srix4k_state(rig), tagsim::Srix4kTag::State::Selected); }},
    {"SelectOtherChip", lay_srix4k, [](std::int32_t h) { return srix4k_select(h, 0x11); }, tagsim::status::kNoCard,
     {{0x68, {0x0E, 0x11}}}},
    {"SelectAnsweredByAnotherChip",
     [](Rig& rig) {
       // The wrong-echo fault makes the select answer name a chip other than the one asked for.
       // The library turns that into TAGPORT_E_SRIX4K_SELECT rather than a tag status.
       lay_srix4k(rig);
       ASSERT_TRUE(rig.model().tags().set_fault("tag-wrong-echo"));
     },
     [](std::int32_t h) { return srix4k_select(h, kChip); }, TAGPORT_E_SRIX4K_SELECT, {{0x68, {0x0E, kChip}}}},
    {"Read", selected_srix4k,
     [](std::int32_t h) {
       // The read writes exactly four bytes. Block 7 of the demo tag holds 07 00 00 00, and the
       // fifth byte keeps its 0xEE.
       std::array<std::uint8_t, 5> data;
       data.fill(0xEE);
       const std::int16_t result = srix4k_read(h, 7, data.data());
       EXPECT_EQ(tagsim::hex(data), "07 00 00 00 EE");
       return result;
     },
     0, {{0x68, {0x08, 0x07}}}},
    {"ReadUnselected", lay_srix4k,
     [](std::int32_t h) {
       // Without a select the tag does not answer reads, so the frame is sent and the status is
       // kNoCard.
       std::array<std::uint8_t, 4> data{};
       return srix4k_read(h, 7, data.data());
     },
     tagsim::status::kNoCard, {{0x68, {0x08, 0x07}}}},
    {"Write", selected_srix4k, [](std::int32_t h) { return srix4k_write(h, 9, Bytes{0xDE, 0xAD, 0xBE, 0xEF}.data()); },
     0, {{0x68, {0x09, 0x09, 0xDE, 0xAD, 0xBE, 0xEF}}},
     [](Rig& rig) {
       // Block 9 now holds the written bytes. Block 10 still holds its own index, 0A 00 00 00,
       // which shows that only the addressed block changed.
       const auto tag = rig.model().tags().srix4k();
       EXPECT_EQ(tagsim::hex(tag->blocks[9]), "DE AD BE EF");
       EXPECT_EQ(tagsim::hex(tag->blocks[10]), "0A 00 00 00");
     }},
    {"CounterCountsDownOnly", selected_srix4k,
     [](std::int32_t h) {
       // Both writes to block 5 answer status 0. The case checks only the statuses and the two
       // frames, not what the block holds afterwards.
       EXPECT_EQ(srix4k_write(h, 5, Bytes{1, 0, 0, 0}.data()), 0);
       return srix4k_write(h, 5, Bytes{2, 0, 0, 0}.data());
     },
     0, {{0x68, {0x09, 0x05, 1, 0, 0, 0}}, {0x68, {0x09, 0x05, 2, 0, 0, 0}}}},
    {"CounterBlockRefusesMore", selected_srix4k,
     [](std::int32_t h) {
       // After 00 00 00 10 has been accepted in block 0, the larger value 00 00 00 11 is refused
       // with kAccessDenied. Both frames are still sent.
       EXPECT_EQ(srix4k_write(h, 0, Bytes{0x00, 0x00, 0x00, 0x10}.data()), 0);
       return srix4k_write(h, 0, Bytes{0x00, 0x00, 0x00, 0x11}.data());
     },
     tagsim::status::kAccessDenied,
     {{0x68, {0x09, 0x00, 0x00, 0x00, 0x00, 0x10}}, {0x68, {0x09, 0x00, 0x00, 0x00, 0x00, 0x11}}}},
    {"GetUid", selected_srix4k,
     [](std::int32_t h) {
       // The UID has eight bytes, and the whole buffer is compared, so a short copy would show up
       // as zeros.
       std::array<std::uint8_t, 8> uid{};
       const std::int16_t result = srix4k_getuid(h, uid.data());
       EXPECT_EQ(tagsim::hex(uid), "01 23 45 67 89 1A 02 D0");
       return result;
     },
     0, {{0x68, {0x0B}}}},
    {"ResetToInventory", selected_srix4k, [](std::int32_t h) { return srix4k_reset_to_inventory(h); }, 0,
     {{0x68, {0x0C}}}, [](Rig& rig) { EXPECT_EQ(srix4k_state(rig), tagsim::Srix4kTag::State::Inventory); }},
    // A completed tag answers nothing more until the field is reset.
    {"CompletionUntilFieldReset", selected_srix4k,
     [](std::int32_t h) {
       // After completion the poll gets kNoCard. rf_reset(h, 10) sends 0x4E with 10 as the
       // little-endian pair 0A 00. The poll after that is answered again with status 0.
       EXPECT_EQ(srix4k_completion(h), 0);
       std::uint8_t chip = 0;
       EXPECT_EQ(srix4k_poll(h, &chip), tagsim::status::kNoCard);
       EXPECT_EQ(rf_reset(h, 10), 0);
       return srix4k_poll(h, &chip);
     },
     0, {{0x68, {0x0F}}, {0x67, {}}, {0x4E, {0x0A, 0x00}}, {0x67, {}}}},
    {"LongReplyRefused",
     [](Rig& rig) {
       // The fault is armed only after selected_srix4k, so the poll and the select in the setup
       // are answered normally and only the read meets the long reply.
       selected_srix4k(rig);
       ASSERT_TRUE(rig.model().tags().set_fault("tag-long-reply=1"));
     },
     [](std::int32_t h) {
       // All four bytes keep 0xEE: a reply refused as too long copies nothing into the caller's
       // buffer.
       std::array<std::uint8_t, 4> data;
       data.fill(0xEE);
       const std::int16_t result = srix4k_read(h, 7, data.data());
       EXPECT_EQ(tagsim::hex(data), "EE EE EE EE");
       return result;
     },
     TAGPORT_E_REPLY_TOO_LONG, {{0x68, {0x08, 0x07}}}},
};
// clang-format on

// ---- AT080 -------------------------------------------------------------

const Bytes kFreshKey(8, 0xFF);

// This puts the demo AT080 in the field, not yet requested or authenticated.
void lay_at080(Rig& rig) { rig.model().tags().put_at080(tagsim::demo_at080()); }

// A request must come first, or later commands find no active card. The serial number it returns
// is not needed here and is thrown away.
void requested_at080(Rig& rig) {
  lay_at080(rig);
  std::array<std::uint8_t, 4> serial{};
  ASSERT_EQ(at080_request(rig.handle(), serial.data()), 0);
}

// This authenticates area 0x0102 with the third argument 0 and the fresh all-0xFF key. The frame
// sends the area little-endian, 02 01, then 00 and the key. Because the key stays all 0xFF,
// WriteKeySecondHalf finds FF FF FF FF ahead of the four bytes it writes.
void authenticated_at080(Rig& rig) {
  requested_at080(rig);
  ASSERT_EQ(at080_authen(rig.handle(), 0x0102, 0, kFreshKey.data()), 0);
}

// The fault is armed after authentication, so only the command under test gets the wrong echo, not
// the request or the authen in the setup.
std::function<void(Rig&)> authenticated_at080_with(const char* fault) {
  return [fault](Rig& rig) {
    authenticated_at080(rig);
    ASSERT_TRUE(rig.model().tags().set_fault(fault));
  };
}

// Word `word` of a block is the four bytes from 4 × word on, least significant first. Block 3 word
// 1 is bytes 4 to 7, so 69 00 00 00 reads as 105.
std::uint32_t at080_value(Rig& rig, std::size_t block, std::size_t word) {
  const auto card = rig.model().tags().at080();
  const auto& bytes = card->blocks[block];
  return static_cast<std::uint32_t>(bytes[4 * word] | bytes[4 * word + 1] << 8 | bytes[4 * word + 2] << 16 |
                                    bytes[4 * word + 3] << 24);
}

// This is 100 as four little-endian bytes. DecrementBelowZero skips writing it, and its decrement
// of 5 is refused with kAccessDenied.
const Bytes kHundredValue = {100, 0, 0, 0};
const Bytes kFive = {5, 0, 0, 0};

// clang-format off
const FamilyCase kAt080Cases[] = {
    {"Request", lay_at080,
     [](std::int32_t h) {
       // Request writes the four serial bytes 80 08 00 01. The fifth byte keeps its 0xEE.
       std::array<std::uint8_t, 5> serial;
       serial.fill(0xEE);
       const std::int16_t result = at080_request(h, serial.data());
       EXPECT_EQ(tagsim::hex(serial), "80 08 00 01 EE");
       return result;
     },
     0, {{0x70, {}}}},
    {"RequestEmptyField", nullptr,
     [](std::int32_t h) {
       // With the field empty the request frame 0x70 still goes out, and the status is kNoCard.
       std::array<std::uint8_t, 4> serial{};
       return at080_request(h, serial.data());
     },
     tagsim::status::kNoCard, {{0x70, {}}}},
    {"Authen", requested_at080, [](std::int32_t h) { return at080_authen(h, 0x0102, 0, kFreshKey.data()); }, 0,
     {{0x73, cat({{0x02, 0x01, 0x00}, kFreshKey})}},
     [](Rig& rig) {
       // A successful authen marks the card authenticated and records the area that was sent,
       // 0x0102.
       EXPECT_TRUE(rig.model().tags().at080()->authenticated);
       EXPECT_EQ(rig.model().tags().at080()->area, 0x0102);
     }},
    {"AuthenWrongKey", requested_at080, [](std::int32_t h) { return at080_authen(h, 1, 2, Bytes(8, 0).data()); },
     tagsim::status::kAuthFailed, {{0x73, cat({{0x01, 0x00, 0x02}, Bytes(8, 0)})}}},
    {"AuthenNotEchoed", [](Rig& rig) {
       // The fault is armed after the request, so only the authen answer comes back wrong and the
       // library returns TAGPORT_E_AT080_AUTHEN.
       requested_at080(rig);
       ASSERT_TRUE(rig.model().tags().set_fault("tag-wrong-echo"));
     },
     [](std::int32_t h) { return at080_authen(h, 0x0102, 0, kFreshKey.data()); }, TAGPORT_E_AT080_AUTHEN,
     {{0x73, cat({{0x02, 0x01, 0x00}, kFreshKey})}}},
    {"Read", requested_at080,
     [](std::int32_t h) {
       // Block 0 is read after a request alone, with no authen. It has sixteen bytes, starting
       // with the serial number 80 08 00 01, and the seventeenth buffer byte stays 0xEE.
       std::array<std::uint8_t, 17> data;
       data.fill(0xEE);
       const std::int16_t result = at080_read(h, 0, data.data());
       EXPECT_EQ(tagsim::hex(data), "80 08 00 01 00 00 00 00 00 00 00 00 00 00 00 00 EE");
       return result;
     },
     0, {{0x74, {0x00}}}},
    {"Write", authenticated_at080, [](std::int32_t h) { return at080_write(h, 2, sequence_bytes(16, 0x10).data()); },
     0, {{0x75, cat({{0x02}, sequence_bytes(16, 0x10)})}},
     [](Rig& rig) {
       // All sixteen written bytes are stored in block 2.
       const auto card = rig.model().tags().at080();
       EXPECT_EQ(Bytes(card->blocks[2].begin(), card->blocks[2].end()), sequence_bytes(16, 0x10));
     }},
    {"WriteWithoutAuthen", requested_at080,
     [](std::int32_t h) { return at080_write(h, 2, sequence_bytes(16).data()); }, tagsim::status::kNotAuthenticated,
     {{0x75, cat({{0x02}, sequence_bytes(16)})}}},
    {"WriteNotEchoed", authenticated_at080_with("tag-wrong-echo"),
     [](std::int32_t h) { return at080_write(h, 2, sequence_bytes(16).data()); }, TAGPORT_E_AT080_WRITE,
     {{0x75, cat({{0x02}, sequence_bytes(16)})}}},
    {"WriteValueThenRead", authenticated_at080,
     [](std::int32_t h) {
       // The value 100 written to block 3 word 1 reads back as 64 00 00 00, since 100 is 0x64.
       EXPECT_EQ(at080_write_val(h, 3, 1, kHundredValue.data()), 0);
       std::array<std::uint8_t, 4> value{};
       const std::int16_t result = at080_read_val(h, 3, 1, value.data());
       EXPECT_EQ(tagsim::hex(value), "64 00 00 00");
       return result;
     },
     0, {{0x76, cat({{0x03, 0x01}, kHundredValue})}, {0x77, {0x03, 0x01}}}},
    {"IncrementWaitsForCommit",
     [](Rig& rig) {
       // The value 100 is written during setup, so the increment starts from a known value.
       authenticated_at080(rig);
       ASSERT_EQ(at080_write_val(rig.handle(), 3, 1, kHundredValue.data()), 0);
     },
     [](std::int32_t h) {
       // Before the commit the read still gives 100: the increment waits for at080_commit. Only
       // after the commit does the card hold 105 (100 + 5).
       EXPECT_EQ(at080_increment(h, 3, 1, kFive.data()), 0);
       std::array<std::uint8_t, 4> value{};
       EXPECT_EQ(at080_read_val(h, 3, 1, value.data()), 0);
       EXPECT_EQ(value[0], 100);
       return at080_commit(h);
     },
     0, {{0x79, cat({{0x03, 0x01}, kFive})}, {0x77, {0x03, 0x01}}, {0x7B, {}}},
     [](Rig& rig) { EXPECT_EQ(at080_value(rig, 3, 1), 105u); }},
    {"DecrementBelowZero", authenticated_at080, [](std::int32_t h) { return at080_decrement(h, 3, 1, kFive.data()); },
     tagsim::status::kAccessDenied, {{0x78, cat({{0x03, 0x01}, kFive})}}},
    {"DecrementNotEchoed",
     [](Rig& rig) {
       // Both setup exchanges run before the fault is armed, so only the decrement's answer is
       // wrong.
       authenticated_at080(rig);
       ASSERT_EQ(at080_write_val(rig.handle(), 3, 1, kHundredValue.data()), 0);
       ASSERT_TRUE(rig.model().tags().set_fault("tag-wrong-echo"));
     },
     [](std::int32_t h) { return at080_decrement(h, 3, 1, kFive.data()); }, TAGPORT_E_AT080_DECREMENT,
     {{0x78, cat({{0x03, 0x01}, kFive})}}},
    {"CommonDecrementAnswersTheValue",
     [](Rig& rig) {
       // Value 100 is written during setup, so the decrement of 5 leaves 95.
       authenticated_at080(rig);
       ASSERT_EQ(at080_write_val(rig.handle(), 3, 1, kHundredValue.data()), 0);
     },
     [](std::int32_t h) {
       // The common decrement returns the new value at once, 5F 00 00 00 (95), in four bytes, with
       // the fifth byte left at 0xEE. The card holds 95 without a commit.
       std::array<std::uint8_t, 5> value;
       value.fill(0xEE);
       const std::int16_t result = at080_common_decrement(h, 3, 1, kFive.data(), value.data());
       EXPECT_EQ(tagsim::hex(value), "5F 00 00 00 EE");
       return result;
     },
     0, {{0x7A, cat({{0x03, 0x01}, kFive})}}, [](Rig& rig) { EXPECT_EQ(at080_value(rig, 3, 1), 95u); }},
    {"CommitNotEchoed", authenticated_at080_with("tag-wrong-echo"), [](std::int32_t h) { return at080_commit(h); },
     TAGPORT_E_AT080_COMMIT, {{0x7B, {}}}},
    {"HaltThenSilence", authenticated_at080,
     [](std::int32_t h) {
       // The halt answers 0. The halted card then ignores the read, which is still sent and ends
       // in kNoCard.
       EXPECT_EQ(at080_halt(h), 0);
       std::array<std::uint8_t, 16> data{};
       return at080_read(h, 0, data.data());
     },
     tagsim::status::kNoCard, {{0x7C, {}}, {0x74, {0x00}}}},
    {"HaltNotEchoed", authenticated_at080_with("tag-wrong-echo"), [](std::int32_t h) { return at080_halt(h); },
     TAGPORT_E_AT080_HALT, {{0x7C, {}}}},
    {"WriteKeySecondHalf", authenticated_at080,
     [](std::int32_t h) { return at080_write_key(h, 0x81, Bytes{1, 2, 3, 4}.data()); }, 0,
     {{0x7D, {0x81, 1, 2, 3, 4}}},
     [](Rig& rig) { EXPECT_EQ(tagsim::hex(rig.model().tags().at080()->keys[1]), "FF FF FF FF 01 02 03 04"); }},
    {"WriteAfi", authenticated_at080, [](std::int32_t h) { return at080_write_afi(h, 0x1234, 5, 6); }, 0,
     {{0x7E, {0x34, 0x12, 0x05, 0x06}}},
     [](Rig& rig) {
       // The AFI 0x1234 went out little-endian as 34 12, and its two option bytes 05 06 followed
       // it.
       EXPECT_EQ(rig.model().tags().at080()->afi, 0x1234);
       EXPECT_EQ(tagsim::hex(rig.model().tags().at080()->afi_options), "05 06");
     }},
    {"WriteAfiNotEchoed", authenticated_at080_with("tag-wrong-echo"),
     [](std::int32_t h) { return at080_write_afi(h, 0x1234, 5, 6); }, TAGPORT_E_AT080_WRITE_AFI,
     {{0x7E, {0x34, 0x12, 0x05, 0x06}}}},
    {"LongReplyRefused", authenticated_at080_with("tag-long-reply"),
     [](std::int32_t h) { return at080_write_key(h, 0x00, Bytes{1, 2, 3, 4}.data()); }, TAGPORT_E_REPLY_TOO_LONG,
     {{0x7D, {0x00, 1, 2, 3, 4}}}},
};
// clang-format on

class TagCommands : public ::testing::TestWithParam<std::tuple<Link, FamilyCase>> {};

// Each parameter pairs a link with a case. check_family_case runs the setup, the call and the
// checks on that link.
TEST_P(TagCommands, SentAndTheTagChanged) { check_family_case(std::get<0>(GetParam()), std::get<1>(GetParam())); }

// Combine runs every AT88RF020 case on both the serial and the USB HID link. family_case_name
// builds the test names from the pair.
INSTANTIATE_TEST_SUITE_P(At88rf020, TagCommands,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kAt88rf020Cases)),
                         family_case_name);
// The same cross product is built for the SRIX4K cases.
INSTANTIATE_TEST_SUITE_P(Srix4k, TagCommands,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kSrix4kCases)),
                         family_case_name);
// The same cross product is built for the AT080 cases.
INSTANTIATE_TEST_SUITE_P(At080, TagCommands,
                         ::testing::Combine(::testing::Values(Link::Serial, Link::Hid),
                                            ::testing::ValuesIn(kAt080Cases)),
                         family_case_name);

}  // namespace
}  // namespace reader_test
