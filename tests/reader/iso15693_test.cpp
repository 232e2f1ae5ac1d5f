// SPDX-License-Identifier: MIT
// ISO 15693 tags and the older time-slot set against the simulated reader:
// the request each export sends, what it unpacks for the caller, and the
// tags' states and memory afterwards.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "family_case.h"
#include "rig.h"
#include "tagport.h"
#include "tagsim/vicinity_family.h"
#include "testing.h"

namespace reader_test {
namespace {

using tagsim::VicinityTag;

// Concatenates byte vectors in order to build the expected frames and reply areas.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The tags field of each row indexes this vector. SentAndAnswered adds the listed tags to the
// model in that order.
const std::vector<VicinityTag> kTags = tagsim::demo_vicinity_tags();
// Tags 0 and 2 share inventory slot 1; tag 1 is in slot 10.
const Bytes kUid0(kTags[0].uid.begin(), kTags[0].uid.end());
// The UIDs as byte vectors, so they can be joined with cat and compared with frames and reply
// areas.
const Bytes kUid1(kTags[1].uid.begin(), kTags[1].uid.end());
const Bytes kUid2(kTags[2].uid.begin(), kTags[2].uid.end());
// Eight zero bytes. Frames without an address, whether selected or broadcast, carry these in the
// UID field.
const Bytes kNoUid(8, 0);
// Two four-byte blocks' worth of data. Single-block calls send only the first four bytes, "DATA".
const Bytes kData = {'D', 'A', 'T', 'A', 'M', 'O', 'R', 'E'};

// The frames show each caller bit moved up four places onto the base flags 0x02, or 0x06 for
// inventory. For example kAddressed | kOption gives 0x02 + 0x20 + 0x40 = 0x62, and kSelected gives
// 0x12.
constexpr std::uint8_t kSelected = 0x01;   // caller flags bit 0
constexpr std::uint8_t kAddressed = 0x02;  // bit 1
constexpr std::uint8_t kOption = 0x04;     // bit 2
// These come back as the call's status, for example kNoTag when no tag answers an addressed
// request.
constexpr std::uint8_t kNoTag = 0x20;      // the simulated reader's status bytes
constexpr std::uint8_t kCollision = 0x21;
constexpr std::uint8_t kBlockUnavailable = 0x10;
constexpr std::uint8_t kAlreadyLocked = 0x11;
constexpr std::uint8_t kLocked = 0x12;

// Pre-fill marker: any byte still 0xEE after a call was not written.
constexpr std::uint8_t kUntouched = 0xEE;

// Pads the UID into the model's key type and returns a copy of the tag. The tag must be in the
// model, because the lookup is dereferenced unchecked.
VicinityTag tag_state(Rig& rig, const Bytes& uid) {
  tagsim::VicinityUid key{};
  std::copy(uid.begin(), uid.end(), key.begin());
  return *rig.model().vicinity().tag(key);
}

// The area a call fills, its first `shown` bytes afterwards.
Bytes area_after(const std::function<std::int16_t(std::uint8_t*)>& call, std::int16_t& status, std::size_t shown) {
  // Fills the largest reply area with the marker and runs the call. It returns only the first
  // shown bytes and passes the status out through status.
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> area;
  area.fill(kUntouched);
  status = call(area.data());
  return Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(shown));
}

// Checks what the call put into its area and returns its status.
std::int16_t expect_area(const std::function<std::int16_t(std::uint8_t*)>& call, const Bytes& expected) {
  // expected.size() decides how many bytes are checked, so a trailing kUntouched also proves
  // nothing was written past the data. Comparing hex text makes a mismatch print readable bytes.
  std::int16_t status = 0;
  const Bytes area = area_after(call, status, expected.size());
  EXPECT_EQ(tagsim::hex(area), tagsim::hex(expected));
  return status;
}

// rf_alarm_EAS into a room one byte larger than the sequence: the 32 bytes
// of the demo tags' sequence, and not a byte more.
std::int16_t alarm_with_sequence(std::int32_t h) {
  // The area is one byte larger than TAGPORT_EAS_ROOM. The 32 bytes run from 0xA5 at index 0 to
  // 0xF0 at index 31, and index 32 must keep the marker.
  std::array<std::uint8_t, TAGPORT_EAS_ROOM + 1> out;
  out.fill(kUntouched);
  const auto result = rf_alarm_EAS(h, 0, out.data());
  EXPECT_EQ(out[0], 0xA5);
  EXPECT_EQ(out[31], 0xF0);
  EXPECT_EQ(out[32], kUntouched);
  return result;
}

// One row: the demo tags in the field, a setup step and the call with its expected status. Then
// come the command byte and payload of the last frame, an optional after check on the model, and
// fault settings written as text such as "short-reply=1".
struct CommandCase {
  std::string name;
  std::vector<int> tags;  // demo tags in the field
  std::function<void(Rig&)> setup;
  std::function<std::int16_t(std::int32_t)> call;
  std::int16_t status;
  std::uint8_t command;
  Bytes payload;
  std::function<void(Rig&)> after = nullptr;
  std::vector<std::string> faults = {};
};

void PrintTo(const CommandCase& row, std::ostream* out) { *out << row.name; }

// A setup step that does nothing, for rows whose tags only need to be in the field.
void nothing(Rig&) {}
// Selects tag 0 so that calls passing kSelected and no UID reach it.
void select_tag0(Rig& rig) { ASSERT_EQ(rf_select_uid(rig.handle(), kUid0.data()), 0); }
// The older set's anticollision in 4 slots, selecting the tags found.
void old_anticoll_4(Rig& rig) {
  // Slot code 1 gives four slots. Tags 0 and 1 land in slots 1 and 2, which is the layout the
  // rf_icode_read, rf_icode_write and rf_icode_halt rows expect.
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
  ASSERT_EQ(rf_icode_anticoll(rig.handle(), 1, 1, out.data()), 0);
}

// clang-format off
const CommandCase kCommands[] = {
    // ---- inventory
    {"InventoryNoTag", {}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, {kUntouched}); },
     1, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryOneTag", {0}, nothing,
     [](std::int32_t h) {
       // In sixteen-slot mode the first byte is 1 + 9 per tag, so one tag gives 10. Each entry is
       // one byte from the tag followed by its eight UID bytes.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, cat({{10, 0x11}, kUid0}));
     },
     0, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryTwoTags", {0, 1}, nothing,
     [](std::int32_t h) {
       // Two tags in different slots give 19 = 1 + 2 × 9. Entries come in slot order, tag 0 then
       // tag 1, and index 19 keeps the marker.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); },
                          cat({{19, 0x11}, kUid0, {0x22}, kUid1, {kUntouched}}));
     },
     0, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryTwoTagsColliding", {0, 2}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, {kUntouched}); },
     1, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryCollisionAndOneTag", {0, 1, 2}, nothing,
     [](std::int32_t h) {
       // Tags 0 and 2 collide in slot 1, so only tag 1 is listed (10 = 1 + 9) and the call returns
       // 0. A collision alone, as in InventoryTwoTagsColliding, returns 1 and writes nothing.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, cat({{10, 0x22}, kUid1}));
     },
     0, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryOneSlot", {1}, nothing,
     [](std::int32_t h) {
       // kAddressed turns the flags into 0x26. In this mode the count is 9 per tag with no extra
       // 1, so index 10 stays untouched.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, kAddressed, 0, out); },
                          cat({{9, 0x22}, kUid1, {kUntouched}}));
     },
     0, 0x20, {0x00, 0x26, 0x00, 0x00}},
    {"InventoryOneSlotTwoTags", {0, 1}, nothing,
     [](std::int32_t h) {
       // In a single slot two answering tags are a collision: the call returns kCollision and the
       // area is not written.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, kAddressed, 0, out); }, {kUntouched});
     },
     kCollision, 0x20, {0x00, 0x26, 0x00, 0x00}},
    {"InventoryByAfi", {0, 1, 2}, nothing,
     [](std::int32_t h) {
       // kSelected adds the AFI to the frame (flags 0x16, byte 0x07). Tag 0 does not answer, so
       // tags 2 and 1 are listed in that order, 19 bytes in all.
       return expect_area([&](std::uint8_t* out) { return rf_inventory(h, kSelected, 0x07, out); },
                          cat({{19, 0x33}, kUid2, {0x22}, kUid1}));
     },
     0, 0x20, {0x00, 0x16, 0x07, 0x00}},
    {"InventoryAfiSentOnlyWithBit0", {0}, nothing,
     [](std::int32_t h) {
       // Without bit 0 the AFI argument is dropped, and its payload byte stays 0x00.
       std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> out{};
       return rf_inventory(h, 0, 0x07, out.data());
     },
     0, 0x20, {0x00, 0x06, 0x00, 0x00}},
    {"InventoryQuietTagDoesNotAnswer", {0}, [](Rig& rig) { ASSERT_EQ(rf_stay_quiet(rig.handle(), kUid0.data()), 0); },
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }, {kUntouched}); },
     1, 0x20, {0x00, 0x06, 0x00, 0x00}},
    // ---- states
    {"SelectUid", {0, 1}, nothing, [](std::int32_t h) { return rf_select_uid(h, kUid1.data()); }, 0, 0x20,
     cat({{0x01, 0x22}, kUid1}),
     [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid1).state, VicinityTag::State::Selected); }},
    {"SelectUidNotInTheField", {0}, nothing, [](std::int32_t h) { return rf_select_uid(h, kUid1.data()); }, kNoTag, 0x20,
     cat({{0x01, 0x22}, kUid1})},
    {"ResetToReadyAddressed", {0}, select_tag0, [](std::int32_t h) { return rf_reset_to_ready(h, kAddressed, kUid0.data()); },
     0, 0x20, cat({{0x02, 0x22}, kUid0}),
     [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).state, VicinityTag::State::Ready); }},
    {"ResetToReadySelected", {0, 1}, select_tag0, [](std::int32_t h) { return rf_reset_to_ready(h, kSelected, nullptr); }, 0,
     0x20, cat({{0x02, 0x12}, kNoUid}),
     [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).state, VicinityTag::State::Ready); }},
    {"StayQuiet", {0}, nothing, [](std::int32_t h) { return rf_stay_quiet(h, kUid0.data()); }, 0, 0x20,
     cat({{0x03, 0x22}, kUid0}), [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).state, VicinityTag::State::Quiet); }},
    // ---- system information and blocks
    {"SystemInformationAllFourFields", {0, 1}, nothing,
     [](std::int32_t h) {
       // The count 13 covers the byte 0x0F, the eight UID bytes and four more bytes. Index 14
       // keeps the marker.
       return expect_area([&](std::uint8_t* out) { return rf_get_sysinfo(h, kAddressed, kUid1.data(), out); },
                          cat({{13, 0x0F}, kUid1, {0x22, 0x07, 31, 0x02, kUntouched}}));
     },
     0, 0x20, cat({{0x04, 0x22}, kUid1})},
    {"SystemInformationTwoTagsAnswer", {0, 1}, nothing,
     [](std::int32_t h) {
       // With no address and no selection both ready tags answer, so the call returns kCollision.
       // The frame's UID field holds the eight zeros.
       return expect_area([&](std::uint8_t* out) { return rf_get_sysinfo(h, 0, nullptr, out); }, {kUntouched});
     },
     kCollision, 0x20, cat({{0x04, 0x02}, kNoUid})},
    {"SystemInformationEndsEarly", {0}, nothing,
     [](std::int32_t h) {
       // The fault shortens the tag's reply. The call returns TAGPORT_E_REPLY_TOO_SHORT and copies
       // nothing.
       return expect_area([&](std::uint8_t* out) { return rf_get_sysinfo(h, kAddressed, kUid0.data(), out); }, {kUntouched});
     },
     TAGPORT_E_REPLY_TOO_SHORT, 0x20, cat({{0x04, 0x22}, kUid0}), nullptr, {"short-reply=1"}},
    {"ReadBlocks", {0}, nothing,
     [](std::int32_t h) {
       // Two four-byte blocks give count 8, then block 0 "BOOK" and block 1 00 00 00 01. Index 9
       // keeps the marker.
       return expect_area([&](std::uint8_t* out) { return rf_read_mulblock(h, kAddressed, 0, 2, kUid0.data(), out); },
                          {8, 'B', 'O', 'O', 'K', 0, 0, 0, 1, kUntouched});
     },
     0, 0x20, cat({{0x05, 0x22, 0x00, 0x02}, kUid0})},
    {"ReadBlocksWithSecurityStatus", {0}, nothing,
     [](std::int32_t h) {
       // kOption makes the flags 0x62 and puts a security byte before each block, so the count is
       // 10 = 2 × (1 + 4). Block 0 shows 1 and block 1 shows 0.
       return expect_area(
           [&](std::uint8_t* out) { return rf_read_mulblock(h, kAddressed | kOption, 0, 2, kUid0.data(), out); },
           {10, 1, 'B', 'O', 'O', 'K', 0, 0, 0, 0, 1});
     },
     0, 0x20, cat({{0x05, 0x62, 0x00, 0x02}, kUid0})},
    {"ReadBlocksPastTheEnd", {0}, nothing,
     [](std::int32_t h) {
       // Two blocks starting at block 27 run past the tag's blocks, so the call returns the
       // reader's kBlockUnavailable.
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       return rf_read_mulblock(h, kAddressed, 27, 2, kUid0.data(), out.data());
     },
     kBlockUnavailable, 0x20, cat({{0x05, 0x22, 27, 0x02}, kUid0})},
    {"ReadBlocksNoSuchTag", {0}, nothing,
     [](std::int32_t h) {
       // The frame is addressed to tag 1, which is not in the field, so the call returns kNoTag.
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       return rf_read_mulblock(h, kAddressed, 0, 1, kUid1.data(), out.data());
     },
     kNoTag, 0x20, cat({{0x05, 0x22, 0x00, 0x01}, kUid1})},
    {"WriteBlocks", {0}, nothing, [](std::int32_t h) { return rf_write_mulblock(h, kAddressed, 2, 2, kUid0.data(), kData.data()); },
     0, 0x20, cat({{0x06, 0x22, 0x02, 0x02}, kUid0, kData}),
     [](Rig& rig) {
       // The eight data bytes land four per block, "DATA" in block 2 and "MORE" in block 3.
       const VicinityTag tag = tag_state(rig, kUid0);
       EXPECT_EQ(tagsim::hex(tag.blocks[2]), "44 41 54 41");
       EXPECT_EQ(tagsim::hex(tag.blocks[3]), "4D 4F 52 45");
     }},
    {"WriteBlocksLocked", {0}, nothing,
     [](std::int32_t h) { return rf_write_mulblock(h, kAddressed, 0, 1, kUid0.data(), kData.data()); }, kLocked, 0x20,
     cat({{0x06, 0x22, 0x00, 0x01}, kUid0, Bytes(kData.begin(), kData.begin() + 4)})},
    {"LockBlock", {0}, nothing, [](std::int32_t h) { return rf_lock_block(h, kAddressed, 3, kUid0.data()); }, 0, 0x20,
     cat({{0x07, 0x22, 0x03}, kUid0}), [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid0).locked[3]); }},
    {"LockBlockTwice", {0}, nothing, [](std::int32_t h) { return rf_lock_block(h, kAddressed, 0, kUid0.data()); },
     kAlreadyLocked, 0x20, cat({{0x07, 0x22, 0x00}, kUid0})},
    {"BlockSecurity", {0}, nothing,
     [](std::int32_t h) {
       // One security byte per block: block 0 is locked (1) and blocks 1 and 2 are not. Index 3
       // keeps the marker.
       return expect_area(
           [&](std::uint8_t* out) { return rf_get_mulblock_security(h, kAddressed, 0, 3, kUid0.data(), out); },
           {3, 1, 0, 0, kUntouched});
     },
     0, 0x20, cat({{0x0B, 0x22, 0x00, 0x03}, kUid0})},
    {"BlockSecurityEndsEarly", {0}, nothing,
     [](std::int32_t h) {
       // The short reply is refused as a whole: the call returns TAGPORT_E_REPLY_TOO_SHORT and
       // writes nothing.
       return expect_area(
           [&](std::uint8_t* out) { return rf_get_mulblock_security(h, kAddressed, 0, 1, kUid0.data(), out); },
           {kUntouched});
     },
     TAGPORT_E_REPLY_TOO_SHORT, 0x20, cat({{0x0B, 0x22, 0x00, 0x01}, kUid0}), nullptr, {"short-reply=1"}},
    {"WriteAfi", {0}, nothing, [](std::int32_t h) { return rf_write_AFI(h, kAddressed | kOption, 0x09, kUid0.data()); }, 0,
     0x20, cat({{0x08, 0x62, 0x09}, kUid0}), [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).afi, 0x09); }},
    {"WriteDsfidSelected", {0}, select_tag0, [](std::int32_t h) { return rf_write_DSFID(h, kSelected, 0x44, nullptr); },
     0, 0x20, cat({{0x09, 0x12, 0x44}, kNoUid}), [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).dsfid, 0x44); }},
    {"LockDsfid", {0}, nothing, [](std::int32_t h) { return rf_lock_DSFID(h, kAddressed, kUid0.data()); }, 0, 0x20,
     cat({{0x0A, 0x22}, kUid0}), [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid0).dsfid_locked); }},
    {"WriteAfiAfterLock", {0}, [](Rig& rig) { ASSERT_EQ(rf_lock_AFI(rig.handle(), kAddressed, kUid0.data()), 0); },
     [](std::int32_t h) { return rf_write_AFI(h, kAddressed, 0x09, kUid0.data()); }, kLocked, 0x20,
     cat({{0x08, 0x22, 0x09}, kUid0})},
    {"LockAfi", {0}, nothing, [](std::int32_t h) { return rf_lock_AFI(h, kAddressed, kUid0.data()); }, 0, 0x20,
     cat({{0x0E, 0x22}, kUid0})},
    {"WriteTwoBlocks", {0}, nothing, [](std::int32_t h) { return rf_write_2_blocks(h, kAddressed, 4, kUid0.data(), kData.data()); },
     0, 0x20, cat({{0x14, 0x62, 0x04}, kUid0, kData}),
     [](Rig& rig) { EXPECT_EQ(tagsim::hex(tag_state(rig, kUid0).blocks[5]), "4D 4F 52 45"); }},
    {"LockTwoBlocks", {0}, nothing, [](std::int32_t h) { return rf_lock_2_blocks(h, kAddressed, 6, kUid0.data()); }, 0, 0x20,
     cat({{0x15, 0x62, 0x06}, kUid0}), [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid0).locked[7]); }},
    // ---- inventory read
    {"InventoryReadSixteenSlots", {0, 1}, nothing,
     [](std::int32_t h) {
       // The count 8 is two tags times four bytes of block 0, "BOOK" then "CASE", without UIDs.
       // Index 9 keeps the marker.
       return expect_area([&](std::uint8_t* out) { return rf_inventory_read(h, 0, 0, 0, 1, out); },
                          {8, 'B', 'O', 'O', 'K', 'C', 'A', 'S', 'E', kUntouched});
     },
     0, 0x20, {0x0C, 0x06, 0x04, 0x00, 0x00, 0x00, 0x01}},
    {"InventoryReadWithUids", {0, 1}, nothing,
     [](std::int32_t h) {
       // kOption makes the flags 0x46, and each tag's UID comes before its data: 24 = 2 × (8 + 4).
       return expect_area([&](std::uint8_t* out) { return rf_inventory_read(h, kOption, 0, 0, 1, out); },
                          cat({{24}, kUid0, {'B', 'O', 'O', 'K'}, kUid1, {'C', 'A', 'S', 'E'}}));
     },
     0, 0x20, {0x0C, 0x46, 0x04, 0x00, 0x00, 0x00, 0x01}},
    {"InventoryReadNoTag", {}, nothing,
     [](std::int32_t h) {
       // With no tag the count is 0 and nothing more is written, yet the status is 0. Plain
       // inventory returns 1 instead.
       return expect_area([&](std::uint8_t* out) { return rf_inventory_read(h, 0, 0, 0, 1, out); }, {0, kUntouched});
     },
     0, 0x20, {0x0C, 0x06, 0x04, 0x00, 0x00, 0x00, 0x01}},
    {"FastInventoryReadOneSlot", {1}, nothing,
     [](std::int32_t h) {
       // kAddressed | kSelected makes the flags 0x36 and sends AFI 0x07. Tag 1 alone answers,
       // giving count 4 and "CASE".
       return expect_area([&](std::uint8_t* out) { return rf_fast_inventory_read(h, kAddressed | kSelected, 0x07, 0, 1, out); },
                          {4, 'C', 'A', 'S', 'E', kUntouched});
     },
     0, 0x20, {0x0D, 0x36, 0x04, 0x07, 0x00, 0x00, 0x01}},
    // ---- EAS
    {"SetEasSelected", {0, 1}, select_tag0, [](std::int32_t h) { return rf_set_EAS(h, kSelected); }, 0, 0x20,
     {0x10, 0x12, 0x04}, [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid0).eas); }},
    {"ClearEasSelected", {1}, [](Rig& rig) { ASSERT_EQ(rf_select_uid(rig.handle(), kUid1.data()), 0); },
     [](std::int32_t h) { return rf_clear_EAS(h, kSelected | kAddressed); }, 0, 0x20, {0x11, 0x12, 0x04},
     [](Rig& rig) { EXPECT_FALSE(tag_state(rig, kUid1).eas); }},
    {"SetEasEveryReadyTagCollides", {0, 1}, nothing, [](std::int32_t h) { return rf_set_EAS(h, 0); }, kCollision, 0x20,
     {0x10, 0x02, 0x04}, [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid0).eas); }},
    {"AlarmEas", {0, 1}, nothing, alarm_with_sequence, 0, 0x20, {0x12, 0x02, 0x04}},
    {"AlarmEasNoTagArmed", {0}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_alarm_EAS(h, 0, out); }, {kUntouched}); },
     kNoTag, 0x20, {0x12, 0x02, 0x04}},
    // The sequence is reply bytes 3 to 34; what a reader sends after them is not looked at.
    {"AlarmEasLongerReply", {1}, nothing, alarm_with_sequence, 0, 0x20, {0x12, 0x02, 0x04}, nullptr, {"long-reply=1"}},
    {"AlarmEasShortReply", {1}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_alarm_EAS(h, 0, out); }, {kUntouched}); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x20, {0x12, 0x02, 0x04}, nullptr, {"short-reply=1"}},
    {"SetEasAfterLock", {0},
     [](Rig& rig) {
       // Tag 0 is selected and its EAS locked, so the rf_set_EAS call below is refused with
       // kLocked.
       select_tag0(rig);
       ASSERT_EQ(rf_lock_EAS(rig.handle(), kSelected), 0);
     },
     [](std::int32_t h) { return rf_set_EAS(h, kSelected); }, kLocked, 0x20, {0x10, 0x12, 0x04}},
    // ---- write a block and read it back
    {"WriteSingleBlock", {0}, nothing,
     [](std::int32_t h) { return rf_write_single_block(h, kAddressed, 2, kUid0.data(), kData.data()); }, 0, 0x20,
     cat({{0x05, 0x62, 0x02, 0x01}, kUid0}),
     [](Rig& rig) {
       // rf_write_single_block sends two frames. The first is the write, with flags 0x62 and the
       // first four data bytes; the row's payload checks the last one, the read-back of one block.
       const auto frames = rig.exchanges();
       ASSERT_EQ(frames.size(), 2u);
       EXPECT_EQ(tagsim::hex(frames[0].payload), tagsim::hex(cat({{0x06, 0x62, 0x02, 0x01}, kUid0, {'D', 'A', 'T', 'A'}})));
     }},
    {"WriteSingleBlockLockedDiffers", {0}, nothing,
     [](std::int32_t h) { return rf_write_single_block(h, kAddressed, 0, kUid0.data(), kData.data()); },
     TAGPORT_E_BLOCK_DIFFERS, 0x20, cat({{0x05, 0x62, 0x00, 0x01}, kUid0})},
    // The write is refused (the block is locked) but the block holds the data.
    {"WriteSingleBlockMatchesDespiteTheWrite", {0}, nothing,
     [](std::int32_t h) {
       // Block 0 is locked but already holds "BOOK". The refused write reads back equal, so the
       // call returns 0; the differing data in the previous row gives TAGPORT_E_BLOCK_DIFFERS.
       const Bytes book = {'B', 'O', 'O', 'K'};
       return rf_write_single_block(h, kAddressed, 0, kUid0.data(), book.data());
     },
     0, 0x20, cat({{0x05, 0x62, 0x00, 0x01}, kUid0})},
    {"WriteSingleBlockReadBackEndsEarly", {0}, nothing,
     [](std::int32_t h) { return rf_write_single_block(h, kAddressed, 2, kUid0.data(), kData.data()); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x20, cat({{0x05, 0x62, 0x02, 0x01}, kUid0}), nullptr, {"short-reply=2"}},
    // ---- the older time-slot set
    {"IcodeConfig", {}, nothing, [](std::int32_t h) { return rf_icode_config(h, 1, 5); }, 0, 0x10, {0x01, 0x01, 0x05}},
    {"IcodeConfigRefused", {}, nothing, [](std::int32_t h) { return rf_icode_config(h, 9, 5); }, 5, 0x10, {0x01, 0x09, 0x05}},
    {"IcodeGetInfo", {0, 1}, nothing,
     [](std::int32_t h) {
       // The module answers exactly three bytes, and all three are copied. Index 3 keeps the
       // marker.
       return expect_area([&](std::uint8_t* out) { return rf_icode_get_info(h, out); }, {0x12, 0x00, 0x02, kUntouched});
     },
     0, 0x10, {0x02}},
    {"IcodeSetPort", {}, nothing, [](std::int32_t h) { return rf_icode_set_port(h, 0x3C); }, 0, 0x10, {0x03, 0x3C},
     [](Rig& rig) { EXPECT_EQ(rig.model().vicinity().port(), 0x3C); }},
    {"IcodeSetPortWrongEcho", {}, nothing, [](std::int32_t h) { return rf_icode_set_port(h, 0x3C); }, TAGPORT_E_PORT_ECHO,
     0x10, {0x03, 0x3C}, nullptr, {"wrong-echo=1"}},
    {"IcodeSetPortEmptyAnswer", {}, nothing, [](std::int32_t h) { return rf_icode_set_port(h, 0x3C); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x10, {0x03, 0x3C}, nullptr, {"short-reply=1"}},
    {"IcodeGetPort", {}, [](Rig& rig) { ASSERT_EQ(rf_icode_set_port(rig.handle(), 0x3C), 0); },
     [](std::int32_t h) {
       // The port set during setup must come back from the command 0x04 request.
       std::uint8_t port = 0;
       const auto result = rf_icode_get_port(h, &port);
       EXPECT_EQ(port, 0x3C);
       return result;
     },
     0, 0x10, {0x04}},
    // The port is the first reply byte; what follows it is not looked at.
    {"IcodeGetPortLongerReply", {}, [](Rig& rig) { ASSERT_EQ(rf_icode_set_port(rig.handle(), 0x3C), 0); },
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_icode_get_port(h, out); }, {0x3C}); },
     0, 0x10, {0x04}, nullptr, {"long-reply=1"}},
    // The module's information is all of its three bytes.
    {"IcodeGetInfoOverlong", {}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_icode_get_info(h, out); }, {kUntouched}); },
     TAGPORT_E_REPLY_TOO_LONG, 0x10, {0x02}, nullptr, {"long-reply=1"}},
    {"IcodeGetInfoShortReply", {}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_icode_get_info(h, out); }, {kUntouched}); },
     TAGPORT_E_REPLY_TOO_SHORT, 0x10, {0x02}, nullptr, {"short-reply=1"}},
    // 8 slots: tag 0 in slot 1 (0x21 % 8), tag 1 in slot 2 (0x3A % 8).
    {"IcodeAnticollEightSlots", {0, 1}, nothing,
     [](std::int32_t h) {
       // The frame byte 0x41 is mode 1 ORed with slot code 2 shifted left five bits (2 << 5 =
       // 0x40). Eight slots of eight bytes give 64: zeros, tag 0, tag 1, then 40 zero bytes, and
       // index 64 untouched.
       std::int16_t status = 0;
       const Bytes out = area_after([&](std::uint8_t* area) { return rf_icode_anticoll(h, 1, 2, area); }, status, 65);
       EXPECT_EQ(rf_get_timeslots(), 8);
       EXPECT_EQ(rf_get_datalen(), 64);
       EXPECT_EQ(tagsim::hex(out), tagsim::hex(cat({kNoUid, kUid0, kUid1, Bytes(40, 0), {kUntouched}})));
       return status;
     },
     0, 0x10, {0x06, 0x41}, [](Rig& rig) { EXPECT_TRUE(tag_state(rig, kUid1).old_selected); }},
    {"IcodeAnticollCollision", {0, 2}, nothing,
     [](std::int32_t h) {
       // Code 0 gives one slot. Tags 0 and 2 collide there, which comes back as eight 0xFF bytes
       // while the status stays 0.
       std::int16_t status = 0;
       const Bytes out = area_after([&](std::uint8_t* area) { return rf_icode_anticoll(h, 0, 0, area); }, status, 9);
       EXPECT_EQ(rf_get_timeslots(), 1);
       EXPECT_EQ(tagsim::hex(out), tagsim::hex(cat({Bytes(8, 0xFF), {kUntouched}})));
       return status;
     },
     0, 0x10, {0x06, 0x00}},
    // 256 slots leave T at 0; no reply can carry them.
    {"IcodeAnticoll256Slots", {}, nothing,
     [](std::int32_t h) {
       // 7 << 5 | 1 gives 0xE1. The reader refuses with 5, and rf_get_timeslots reports 0.
       std::array<std::uint8_t, TAGPORT_MAX_REPLY> out{};
       const auto result = rf_icode_anticoll(h, 1, 7, out.data());
       EXPECT_EQ(rf_get_timeslots(), 0);
       return result;
     },
     5, 0x10, {0x06, 0xE1}},
    {"IcodeReadUnselectedAlwaysSetsBit0", {0, 1}, nothing,
     [](std::int32_t h) {
       // Flags 0 still go out as 0x21, since 0x20 comes from slot code 1 and bit 0 is set anyway.
       // The four slots of five bytes each hold a status byte and four data bytes: 20 bytes, with
       // index 20 untouched.
       return expect_area([&](std::uint8_t* out) { return rf_icode_read_unselected(h, 0, 1, 0, 1, out); },
                          {kNoTag, 0, 0, 0, 0, 0, 'B', 'O', 'O', 'K', 0, 'C', 'A', 'S', 'E', kNoTag, 0, 0, 0, 0, kUntouched});
     },
     0, 0x10, {0x05, 0x21, 0x00, 0x01}},
    {"IcodeRead", {0, 1}, old_anticoll_4,
     [](std::int32_t h) {
       // After the four-slot anticollision, rf_icode_read returns the same per-slot layout for the
       // tags it found: kNoTag, tag 0, tag 1, kNoTag.
       return expect_area([&](std::uint8_t* out) { return rf_icode_read(h, 0, 1, out); },
                          {kNoTag, 0, 0, 0, 0, 0, 'B', 'O', 'O', 'K', 0, 'C', 'A', 'S', 'E', kNoTag, 0, 0, 0, 0, kUntouched});
     },
     0, 0x10, {0x07, 0x00, 0x01}},
    // The mask selects slot 2 only: tag 1 is written, tag 0 (slot 1) is not.
    {"IcodeWriteBySlotMask", {0, 1}, old_anticoll_4,
     [](std::int32_t h) {
       // Mask 0x04 sets only bit 2, which is slot 2. Flags 0xFF go out as 0x1F. The area gets one
       // status byte per slot, 0x00 for slot 2 and kNoTag for the rest.
       const Bytes mask = {0x04};
       return expect_area([&](std::uint8_t* out) { return rf_icode_write(h, 0xFF, 3, kData.data(), mask.data(), out); },
                          {kNoTag, kNoTag, 0x00, kNoTag, kUntouched});
     },
     0, 0x10, {0x08, 0x1F, 0x03, 'D', 'A', 'T', 'A', 0x04},
     [](Rig& rig) {
       // Only tag 1, in slot 2, takes "DATA" into block 3, and tag 0's block 3 stays zero.
       EXPECT_EQ(tagsim::hex(tag_state(rig, kUid1).blocks[3]), "44 41 54 41");
       EXPECT_EQ(tagsim::hex(tag_state(rig, kUid0).blocks[3]), "00 00 00 00");
     }},
    // One slot: the reply may be one byte.
    {"IcodeWriteOverlong", {0}, nothing,
     [](std::int32_t h) {
       // With a single slot and mask 0x01 the reply holds one status byte. A longer reply is
       // refused with TAGPORT_E_REPLY_TOO_LONG and nothing is copied.
       const Bytes mask = {0x01};
       return expect_area([&](std::uint8_t* out) { return rf_icode_write(h, 0, 3, kData.data(), mask.data(), out); },
                          {kUntouched});
     },
     TAGPORT_E_REPLY_TOO_LONG, 0x10, {0x08, 0x00, 0x03, 'D', 'A', 'T', 'A', 0x01}, nullptr, {"long-reply=1"}},
    {"IcodeHalt", {0, 1}, old_anticoll_4,
     [](std::int32_t h) {
       // The frame carries argument 1 and four UID bytes, and the area gets one status byte per
       // slot. Afterwards tag 1 is Quiet.
       return expect_area([&](std::uint8_t* out) { return rf_icode_halt(h, 1, kUid1.data(), out); },
                          {kNoTag, kNoTag, 0x00, kNoTag, kUntouched});
     },
     0, 0x10, {0x09, 0x01, 0x3A, 0x5C, 0x71, 0x9E},
     [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid1).state, VicinityTag::State::Quiet); }},
    {"ResetQuietBit", {0}, [](Rig& rig) { ASSERT_EQ(rf_stay_quiet(rig.handle(), kUid0.data()), 0); },
     [](std::int32_t h) { return rf_reset_quiet_bit(h); }, 0, 0x10, {0x0A},
     [](Rig& rig) { EXPECT_EQ(tag_state(rig, kUid0).state, VicinityTag::State::Ready); }},
    {"Eas", {0, 1}, nothing,
     [](std::int32_t h) { return expect_area([&](std::uint8_t* out) { return rf_eas(h, out); }, {0x01, kUntouched}); }, 0,
     0x10, {0x0B}},
    {"ConfigMode0", {}, nothing, [](std::int32_t h) { return rf_config_mode(h, 0, 0x03); }, 0, 0x10, {0x01, 0x02, 0x03},
     [](Rig& rig) { EXPECT_EQ(rig.model().vicinity().mode(), 0x03); }},
    {"ConfigMode1", {}, nothing, [](std::int32_t h) { return rf_config_mode(h, 1, 0x04); }, 0, 0x1A, {0x01, 0x04},
     [](Rig& rig) { EXPECT_EQ(rig.model().vicinity().mode(), 0x04); }},
};
// clang-format on

class VicinityCommands : public ::testing::TestWithParam<CommandCase> {};

// Each row runs on the serial link with no ISO 14443 cards. The listed demo tags are added before
// the row goes to check_last_frame.
TEST_P(VicinityCommands, SentAndAnswered) {
  const CommandCase& row = GetParam();
  Rig rig(Link::Serial, {.cards = {}});
  for (int tag : row.tags) rig.model().vicinity().add_tag(kTags[static_cast<std::size_t>(tag)]);
  check_last_frame(rig, row);
}

INSTANTIATE_TEST_SUITE_P(Serial, VicinityCommands, ::testing::ValuesIn(kCommands),
                         [](const auto& row_info) { return row_info.param.name; });

class VicinityTags : public ::testing::TestWithParam<Link> {};

// Two tags in different slots: found by one sixteen-slot inventory, then
// each asked for its system information by the UID found.
TEST_P(VicinityTags, TwoTagsFoundBySixteenSlotInventory) {
  // Tags 0 and 1 sit in different slots, so one sixteen-slot inventory reports both.
  Rig rig(GetParam(), {.cards = {}, .report_length = 256});
  rig.model().vicinity().add_tag(kTags[0]);
  rig.model().vicinity().add_tag(kTags[1]);
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  ASSERT_EQ(rf_inventory(rig.handle(), 0, 0, found.data()), 0);
  ASSERT_EQ(found[0], 19);
  std::vector<Bytes> uids;
  // entry indexes each 9-byte record's leading byte, and the UID is the next eight bytes. With
  // found[0] = 19 the loop visits 1 and 10 and stops at 19.
  for (std::size_t entry = 1; entry < found[0]; entry += 9) {
    uids.emplace_back(found.begin() + static_cast<std::ptrdiff_t>(entry + 1),
                      found.begin() + static_cast<std::ptrdiff_t>(entry + 9));
  }
  EXPECT_EQ(uids, (std::vector<Bytes>{kUid0, kUid1}));
  for (const Bytes& uid : uids) {
    std::array<std::uint8_t, TAGPORT_SYSINFO_ROOM> information{};
    // Addressing each UID found gives count 13, and that UID sits at indexes 2 to 9.
    ASSERT_EQ(rf_get_sysinfo(rig.handle(), kAddressed, uid.data(), information.data()), 0);
    EXPECT_EQ(information[0], 13);
    EXPECT_EQ(Bytes(information.begin() + 2, information.begin() + 10), uid);
  }
}

TEST_P(VicinityTags, MultiBlockWriteReadBack) {
  Rig rig(GetParam(), {.cards = {}, .report_length = 256});
  rig.model().vicinity().add_tag(kTags[1]);
  // Six blocks of four bytes make 24 bytes, 0x30 to 0x47, so every byte of every block is
  // different.
  Bytes data(4 * 6);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x30 + i);
  ASSERT_EQ(rf_write_mulblock(rig.handle(), kAddressed, 20, 6, kUid1.data(), data.data()), 0);
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> read{};
  ASSERT_EQ(rf_read_mulblock(rig.handle(), kAddressed, 20, 6, kUid1.data(), read.data()), 0);
  // The count equals the 24 data bytes, and rf_get_datalen reports 2 + 24 = 26 for that reply.
  EXPECT_EQ(read[0], data.size());
  EXPECT_EQ(Bytes(read.begin() + 1, read.begin() + 1 + static_cast<std::ptrdiff_t>(data.size())), data);
  EXPECT_EQ(rf_get_datalen(), 2 + data.size());
  // The same blocks through the old set's unselected read, in one slot.
  ASSERT_EQ(rf_icode_read_unselected(rig.handle(), 0, 0, 20, 2, read.data()), 0);
  EXPECT_EQ(tagsim::hex(std::span(read).first(9)), tagsim::hex(cat({{0}, Bytes(data.begin(), data.begin() + 8)})));
}

INSTANTIATE_TEST_SUITE_P(Links, VicinityTags, ::testing::Values(Link::Serial, Link::Hid),
                         [](const auto& row_info) { return link_name(row_info.param); });

// The vicinity codes mean SAM slots on the four-slot readers.
TEST(VicinityVariant, SamReadersDoNotAnswerVicinityCommands) {
  // The same command codes mean something else on the SAM-slot variants. ArmSamSlots returns
  // kUnknownCommand, and SamSlots treats 0x20 as a slot 0 transfer and returns kBadArgument.
  Rig rig(Link::Serial, {.cards = {}});
  rig.model().vicinity().add_tag(kTags[0]);
  rig.model().set_variant(tagsim::ReaderVariant::ArmSamSlots);
  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  EXPECT_EQ(rf_inventory(rig.handle(), 0, 0, found.data()), tagsim::status::kUnknownCommand);
  rig.model().set_variant(tagsim::ReaderVariant::SamSlots);
  // 0x20 is slot 0's transfer there: [n, m, data] does not fit these bytes.
  EXPECT_EQ(rf_inventory(rig.handle(), 0, 0, found.data()), tagsim::status::kBadArgument);
}

}  // namespace
}  // namespace reader_test
