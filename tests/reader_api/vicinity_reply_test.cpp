// SPDX-License-Identifier: MIT
// The ISO 15693 request flags byte and what the library reads from a
// reply: the head checks, the inventory walks, the system information, the
// block lists and the write read-back. Replies are given whole; a reply that
// ends before what a function must read gives TAGPORT_E_REPLY_TOO_SHORT, and
// the caller's area is untouched unless the status is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "case_name.h"
#include "encoding/vicinity_reply.h"
#include "tagport.h"

namespace tagport_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using tagport::vicinity::FlagsKind;

// Joins the parts in the order given. The replies below are built this way from heads, entries and
// slot bytes.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Two UIDs in the order a tag sends them, each ending in E0. The areas copy them in the same
// order.
const Bytes kUidA = {0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0};
const Bytes kUidB = {0x3A, 0x5C, 0x71, 0x9E, 0x02, 0x50, 0x04, 0xE0};
// An inventory entry as the reader returns it, 12 bytes in all. It has three zero head bytes (two
// status bytes and the tag's flags), the DSFID 0x11 or 0x22, then the UID. The area keeps only the
// DSFID and UID, 9 bytes.
const Bytes kEntryA = cat({{0, 0, 0, 0x11}, kUidA});
const Bytes kEntryB = cat({{0, 0, 0, 0x22}, kUidB});

// Every area starts filled with this byte, so any byte still equal to it after a call was not
// written.
constexpr std::uint8_t kUntouched = 0xEE;

// A card in each of the sixteen slots (DSFID and UID's first byte the slot
// number): the reply, and the area an inventory fills from it: a count byte
// of 145, which counts itself, and 144 bytes of entries, the whole room.
Bytes SixteenCardsReply() {
  // Each slot's entry is three zero head bytes, the slot number as the DSFID and as the UID's
  // first byte, six 0x50 bytes, and E0. Sixteen such entries, 192 bytes, make a full sixteen-slot
  // reply.
  Bytes reply;
  for (std::uint8_t slot = 0; slot < 16; ++slot) reply = cat({reply, {0, 0, 0, slot, slot}, Bytes(6, 0x50), {0xE0}});
  return reply;
}
// Built in the same slot order as the reply, with each entry's three head bytes dropped.
Bytes SixteenCardsArea() {
  Bytes area = {TAGPORT_INVENTORY_ROOM};
  for (std::uint8_t slot = 0; slot < 16; ++slot) area = cat({area, {slot, slot}, Bytes(6, 0x50), {0xE0}});
  return area;
}

// Runs `unpack` on an area filled with kUntouched; returns the status and
// the area's first `shown` bytes.
template <typename Unpack>
std::pair<std::int16_t, Bytes> into_area(Unpack unpack, std::size_t room, std::size_t shown) {
  // shown must not exceed room. The area is passed as a span, so the function under test sees
  // exactly the room the test chose.
  std::vector<std::uint8_t> area(room, kUntouched);
  const std::int16_t status = unpack(std::span<std::uint8_t>(area));
  return {status, Bytes(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(shown))};
}

// ---- The request flags byte ------------------------------------------------

struct FlagsCase {
  // The test name, the kind of request, the caller's flag byte, and the flags byte that must be
  // sent.
  std::string name;
  FlagsKind kind;
  std::uint8_t caller;
  std::uint8_t sent;
};
TAGPORT_PRINT_ROW_AS_NAME(FlagsCase)

class RequestFlags : public ::testing::TestWithParam<FlagsCase> {};

// The rows show 0x02 always set and 0x04 added for inventories. The caller's bits 0, 1 and 2 move
// to 0x10, 0x20 and 0x40, but only where the kind takes them: Inventory and Addressed drop bit 2,
// Eas keeps only bit 0, TwoBlocks always sets 0x40, and bits above 2 are dropped. For example,
// Inventory with caller 1 gives 0x02 | 0x04 | 0x10 = 0x16.
TEST_P(RequestFlags, FromTheCallersLowThreeBits) {
  EXPECT_EQ(tagport::vicinity::request_flags(GetParam().kind, GetParam().caller), GetParam().sent);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Kinds, RequestFlags,
    ::testing::Values(FlagsCase{"InventorySixteenSlots", FlagsKind::Inventory, 0, 0x06},
                      FlagsCase{"InventoryAfi", FlagsKind::Inventory, 1, 0x16},
                      FlagsCase{"InventoryOneSlot", FlagsKind::Inventory, 2, 0x26},
                      FlagsCase{"InventoryHasNoOption", FlagsKind::Inventory, 7, 0x36},
                      FlagsCase{"InventoryReadOption", FlagsKind::InventoryWithOption, 4, 0x46},
                      FlagsCase{"InventoryReadAll", FlagsKind::InventoryWithOption, 7, 0x76},
                      FlagsCase{"Unaddressed", FlagsKind::Addressed, 0, 0x02},
                      FlagsCase{"Selected", FlagsKind::Addressed, 1, 0x12},
                      FlagsCase{"AddressedByUid", FlagsKind::Addressed, 2, 0x22},
                      FlagsCase{"AddressedIgnoresOption", FlagsKind::Addressed, 6, 0x22},
                      FlagsCase{"OptionAddressed", FlagsKind::AddressedWithOption, 6, 0x62},
                      FlagsCase{"TwoBlocksAlwaysOption", FlagsKind::TwoBlocks, 0, 0x42},
                      FlagsCase{"TwoBlocksAddressed", FlagsKind::TwoBlocks, 2, 0x62},
                      FlagsCase{"TwoBlocksSelected", FlagsKind::TwoBlocks, 5, 0x52},
                      FlagsCase{"EasSelected", FlagsKind::Eas, 1, 0x12},
                      FlagsCase{"EasIgnoresAddressAndOption", FlagsKind::Eas, 6, 0x02},
                      FlagsCase{"HighBitsIgnored", FlagsKind::AddressedWithOption, 0xF8, 0x02}),
    case_name<FlagsCase>);
// clang-format on

// ---- The three checks of a reply's head --------------------------------------

struct HeadCase {
  // The test name, the reply, and the status each of the three checks must give.
  std::string name;
  Bytes reply;
  std::int16_t status;      // status check
  std::int16_t error_flag;  // error-flag check
  std::int16_t entry;       // entry check
};
TAGPORT_PRINT_ROW_AS_NAME(HeadCase)

class HeadChecks : public ::testing::TestWithParam<HeadCase> {};

// Byte 0, if not zero, is the reader's status and ends every check, even when it is the only byte.
// Otherwise byte 1 is needed, and if not zero it is the status. error_flag_check then needs the
// flags byte and reads byte 3 only when flag bit 0 is set, giving TAGPORT_E_ERROR_WITHOUT_CODE for
// a zero code. entry_check reads byte 3 for other flags too, as 0x08 with code 0x0F shows. A
// missing byte gives kShort.
TEST_P(HeadChecks, ReadNoFurtherThanTheReply) {
  const HeadCase& row = GetParam();
  EXPECT_EQ(tagport::vicinity::status_check(row.reply), row.status);
  EXPECT_EQ(tagport::vicinity::error_flag_check(row.reply), row.error_flag);
  EXPECT_EQ(tagport::vicinity::entry_check(row.reply), row.entry);
}

// Short names for the two library statuses the tables use most.
constexpr std::int16_t kShort = TAGPORT_E_REPLY_TOO_SHORT;
constexpr std::int16_t kNoCode = TAGPORT_E_ERROR_WITHOUT_CODE;

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, HeadChecks,
    ::testing::Values(HeadCase{"Done", {0, 0, 0}, 0, 0, 0},
                      HeadCase{"ReaderStatusFirst", {0x20, 0x05, 0x01, 0x0F}, 0x20, 0x20, 0x20},
                      HeadCase{"ReaderStatusSecond", {0, 0x05, 0x01, 0x0F}, 5, 5, 5},
                      HeadCase{"CardError", {0, 0, 0x01, 0x0F}, 0, 15, 15},
                      // Flags other than the error bit spoil an entry only.
                      HeadCase{"CardFlagsWithoutError", {0, 0, 0x08, 0x0F}, 0, 0, 15},
                      HeadCase{"ErrorWithoutCode", {0, 0, 0x01, 0x00}, 0, kNoCode, kNoCode},
                      HeadCase{"Empty", {}, kShort, kShort, kShort},
                      HeadCase{"ReaderStatusAlone", {0x20}, 0x20, 0x20, 0x20},
                      HeadCase{"OneZeroByte", {0}, kShort, kShort, kShort},
                      HeadCase{"StatusBytesOnly", {0, 0}, 0, kShort, kShort},
                      HeadCase{"ErrorFlagWithoutCode", {0, 0, 0x01}, 0, kShort, kShort}),
    case_name<HeadCase>);
// clang-format on

// ---- Inventories ---------------------------------------------------------------

struct WalkCase {
  // The test name, which walk to run, the reply, the status expected, and the first bytes the area
  // must hold afterwards.
  std::string name;
  bool one_slot;
  Bytes reply;
  std::int16_t status;
  Bytes out;  // the area's first bytes afterwards
};
TAGPORT_PRINT_ROW_AS_NAME(WalkCase)

class InventoryWalk : public ::testing::TestWithParam<WalkCase> {};

// inventory_one_slot reads one entry and writes 9, then the DSFID and UID; this count does not
// count itself. inventory_sixteen_slots walks sixteen slots, where 0x20 and 0x21 take one byte
// each and a slot starting with 0 is a 12-byte entry; its count does count itself, giving 10 for
// one card and 19 for two. No card gives status 1. A cut entry or a missing slot gives kShort and
// leaves the area untouched. In the sixteen-slot walk, a card error entry or an entry not ending
// in E0 stops the walk with status 0.
TEST_P(InventoryWalk, CountAndEntries) {
  const WalkCase& row = GetParam();
  const auto [status, out] = into_area(
      [&](std::span<std::uint8_t> area) {
        return row.one_slot ? tagport::vicinity::inventory_one_slot(row.reply, area)
                            : tagport::vicinity::inventory_sixteen_slots(row.reply, area);
      },
      TAGPORT_INVENTORY_ROOM, row.out.size());
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(out, row.out);
}

// Two untouched bytes, the count and the first entry byte. They are enough to show that a refused
// reply wrote nothing.
const Bytes kNothing = {kUntouched, kUntouched};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, InventoryWalk,
    ::testing::Values(
        WalkCase{"OneSlotCard", true, kEntryA, 0, cat({{9, 0x11}, kUidA, {kUntouched}})},
        WalkCase{"OneSlotCardError", true, {0, 0, 0x01, 0x0F}, 15, kNothing},
        WalkCase{"OneSlotNoCard", true, {0x20, 0}, 0x20, kNothing},
        WalkCase{"OneSlotEntryCutShort", true, Bytes(kEntryA.begin(), kEntryA.end() - 1), kShort, kNothing},
        WalkCase{"SixteenOneCardAfterAnEmptySlot", false, cat({{0x20}, kEntryA, Bytes(14, 0x20)}), 0,
                 cat({{10, 0x11}, kUidA})},
        WalkCase{"SixteenTwoCards", false, cat({{0x20}, kEntryA, {0x20, 0x21}, kEntryB, Bytes(11, 0x20)}), 0,
                 cat({{19, 0x11}, kUidA, {0x22}, kUidB, {kUntouched}})},
        WalkCase{"SixteenCardsFillTheRoom", false, SixteenCardsReply(), 0, SixteenCardsArea()},
        WalkCase{"SixteenAllEmpty", false, Bytes(16, 0x20), 1, kNothing},
        WalkCase{"SixteenOnlyCollisions", false, Bytes(16, 0x21), 1, kNothing},
        // Every slot must be there: a reply that ends early may have lost a card.
        WalkCase{"SixteenEmptyReply", false, {}, kShort, kNothing},
        WalkCase{"SixteenFifteenSlots", false, Bytes(15, 0x20), kShort, kNothing},
        WalkCase{"SixteenEndsAfterTheFirstOfTwoCards", false, cat({{0x20}, kEntryA, {0x20, 0x21}}), kShort, kNothing},
        // The walk takes sixteen steps at most: a card after them is not read.
        WalkCase{"SixteenStepsAtMost", false, cat({Bytes(16, 0x20), kEntryA}), 1, kNothing},
        // A card's error entry ends the walk; what was found stays found.
        WalkCase{"SixteenStopsAtACardError", false, cat({kEntryA, {0, 0, 0x01, 0x0F}, kEntryB}), 0,
                 cat({{10, 0x11}, kUidA, {kUntouched}})},
        WalkCase{"SixteenStopsWithoutE0", false, cat({kEntryA, Bytes(12, 0), kEntryB}), 0, cat({{10, 0x11}, kUidA})},
        WalkCase{"SixteenEntryCutShort", false, cat({kEntryA, {0x20}, Bytes(kEntryB.begin(), kEntryB.end() - 1)}), kShort,
                 kNothing},
        WalkCase{"SixteenEndsInAZeroByte", false, cat({kEntryA, Bytes(14, 0x20), {0}}), kShort, kNothing},
        WalkCase{"SixteenEndsInTwoZeroBytes", false, cat({kEntryA, {0x20, 0, 0}}), kShort, kNothing}),
    case_name<WalkCase>);
// clang-format on

struct InventoryReadCase {
  // Like WalkCase, plus the number of data bytes each tag's entry carries after its three head
  // bytes.
  std::string name;
  bool one_slot;
  std::size_t entry;
  Bytes reply;
  std::int16_t status;
  Bytes out;
};
TAGPORT_PRINT_ROW_AS_NAME(InventoryReadCase)

class InventoryReadWalk : public ::testing::TestWithParam<InventoryReadCase> {};

// The length byte counts only the data, not itself. One slot copies entry bytes after a 3-byte
// head, giving 8 then 1 to 8. Sixteen slots gather the data of every entry in order, and no entry
// at all gives status 0 with length 0, unlike the plain inventory. In the last row, three 103-byte
// entries already hold 300 data bytes, more than 255, so TAGPORT_E_REPLY_TOO_LONG comes before the
// thirteen missing slots are noticed.
TEST_P(InventoryReadWalk, LengthAndEntries) {
  const InventoryReadCase& row = GetParam();
  const auto [status, out] = into_area(
      [&](std::span<std::uint8_t> area) {
        return row.one_slot ? tagport::vicinity::inventory_read_one_slot(row.reply, row.entry, area)
                            : tagport::vicinity::inventory_read_sixteen_slots(row.reply, row.entry, area);
      },
      TAGPORT_MAX_REPLY, row.out.size());
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(out, row.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, InventoryReadWalk,
    ::testing::Values(
        InventoryReadCase{"OneSlotTwoBlocks", true, 8, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}, 0, {8, 1, 2, 3, 4, 5, 6, 7, 8, kUntouched}},
        InventoryReadCase{"OneSlotCardError", true, 8, {0, 0, 1, 0x10}, 0x10, kNothing},
        InventoryReadCase{"OneSlotCutShort", true, 8, {0, 0, 0, 1, 2, 3, 4, 5, 6, 7}, kShort, kNothing},
        InventoryReadCase{"SixteenNoEntry", false, 4, Bytes(16, 0x20), 0, {0, kUntouched}},
        InventoryReadCase{"SixteenTwoEntries", false, 4,
                          cat({{0x20, 0, 0, 0, 1, 2, 3, 4, 0x21, 0, 0, 0, 5, 6, 7, 8}, Bytes(12, 0x20)}), 0,
                          {8, 1, 2, 3, 4, 5, 6, 7, 8, kUntouched}},
        InventoryReadCase{"SixteenEndsAfterTwoEntries", false, 4,
                          {0x20, 0, 0, 0, 1, 2, 3, 4, 0x21, 0, 0, 0, 5, 6, 7, 8}, kShort, kNothing},
        InventoryReadCase{"SixteenEmptyReply", false, 4, {}, kShort, kNothing},
        InventoryReadCase{"SixteenEntryCutShort", false, 4, {0x20, 0, 0, 0, 1, 2, 3}, kShort, kNothing},
        InventoryReadCase{"SixteenHeadCutShort", false, 4, {0x20, 0x20, 0, 0}, kShort, kNothing},
        // More than a length byte can count (only from a reply past 255 bytes).
        InventoryReadCase{"SixteenTotalPastALengthByte", false, 100, Bytes(3 * 103, 0), TAGPORT_E_REPLY_TOO_LONG,
                          kNothing}),
    case_name<InventoryReadCase>);
// clang-format on

// ---- System information ----------------------------------------------------------

struct LengthCase {
  // An information flags byte and the system information length it implies.
  std::uint8_t flags;
  std::size_t length;
};

// The length is 9, for the flags byte and the 8 UID bytes, plus one for each of flag bits 0 to 3
// that is set. For example, 0x05 has two such bits, so 9 + 2 = 11.
TEST(SystemInformation, LengthFollowsTheInformationFlags) {
  for (const LengthCase& row :
       {LengthCase{0x0F, 13}, LengthCase{0x00, 9}, LengthCase{0x05, 11}, LengthCase{0x08, 10}}) {
    EXPECT_EQ(tagport::vicinity::system_information_length(row.flags), row.length) << int{row.flags};
  }
}

// The test name, the whole reply, the status expected, and the area's first bytes afterwards.
struct SysinfoCase {
  std::string name;
  Bytes reply;
  std::int16_t status;
  Bytes out;
};
TAGPORT_PRINT_ROW_AS_NAME(SysinfoCase)

class SystemInformationReply : public ::testing::TestWithParam<SysinfoCase> {};

// The reply is two status bytes, the flags, the UID and the announced fields. The area gets the
// length derived from the flags, then the flags, UID and fields, and later bytes are left alone.
// Flags 0xF1 announce one field, so the length is 10. Flags 0x0F with only three fields, or a
// reply ending after the flags, gives kShort. A nonzero second byte, here 0x10, is returned as the
// status.
TEST_P(SystemInformationReply, CopiedAsTheFlagsAnnounce) {
  const SysinfoCase& row = GetParam();
  const auto [status, out] =
      into_area([&](std::span<std::uint8_t> area) { return tagport::vicinity::system_information(row.reply, area); },
                TAGPORT_SYSINFO_ROOM, row.out.size());
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(out, row.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, SystemInformationReply,
    ::testing::Values(SysinfoCase{"AllFour", cat({{0, 0, 0x0F}, kUidA, {0x11, 0x07, 0x1B, 0x01}}), 0,
                                  cat({{13, 0x0F}, kUidA, {0x11, 0x07, 0x1B, 0x01}})},
                      SysinfoCase{"None", cat({{0, 0, 0x00}, kUidA}), 0, cat({{9, 0x00}, kUidA, {kUntouched}})},
                      // Only the low four flag bits announce fields.
                      SysinfoCase{"HighFlagBitsAnnounceNothing", cat({{0, 0, 0xF1}, kUidA, {0x11}}), 0,
                                  cat({{10, 0xF1}, kUidA, {0x11, kUntouched}})},
                      SysinfoCase{"PromisesMoreThanArrived", cat({{0, 0, 0x0F}, kUidA, {0x11, 0x07, 0x1B}}), kShort,
                                  kNothing},
                      SysinfoCase{"FlagsOnly", {0, 0, 0x00}, kShort, kNothing},
                      SysinfoCase{"CardError", {0, 0x10}, 0x10, kNothing}),
    case_name<SysinfoCase>);
// clang-format on

// ---- Block lists, the EAS sequence, the read-back ---------------------------------

struct AfterHeadCase {
  // The test name, the reply, the data bytes the request asked for, the status expected, and the
  // area's first bytes afterwards.
  std::string name;
  Bytes reply;
  std::size_t expected;  // data bytes the request asked for
  std::int16_t status;
  Bytes out;
};
TAGPORT_PRINT_ROW_AS_NAME(AfterHeadCase)

class DataAfterHead : public ::testing::TestWithParam<AfterHeadCase> {};

// After the 2-byte head, the reply must hold exactly expected bytes. The area then gets their
// count (the reply size less 2) followed by the bytes, so {0,0,1,'B','O','O','K'} with 5 gives 5,
// then 1 B O O K. One byte short or one byte long is refused with the area untouched. A nonzero
// second byte is returned before any length is checked.
TEST_P(DataAfterHead, TheDataTheRequestAskedFor) {
  const AfterHeadCase& row = GetParam();
  const auto [status, out] = into_area(
      [&](std::span<std::uint8_t> area) { return tagport::vicinity::data_after_head(row.reply, row.expected, area); },
      TAGPORT_MAX_REPLY, row.out.size());
  EXPECT_EQ(status, row.status);
  EXPECT_EQ(out, row.out);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Replies, DataAfterHead,
    ::testing::Values(AfterHeadCase{"LengthIsTheReplyLessItsHead", {0, 0, 1, 'B', 'O', 'O', 'K'}, 5, 0,
                                    {5, 1, 'B', 'O', 'O', 'K', kUntouched}},
                      AfterHeadCase{"NoBlocksAskedFor", {0, 0}, 0, 0, {0, kUntouched}},
                      AfterHeadCase{"OneByteShort", {0, 0, 1, 'B', 'O', 'O'}, 5, kShort, {kUntouched}},
                      AfterHeadCase{"HeadOnly", {0, 0}, 4, kShort, {kUntouched}},
                      AfterHeadCase{"OneByteLong", {0, 0, 1, 'B', 'O', 'O', 'K', 0}, 5, TAGPORT_E_REPLY_TOO_LONG,
                                    {kUntouched}},
                      AfterHeadCase{"CardError", {0, 0x10}, 4, 0x10, {kUntouched}},
                      // Fewer than two bytes do not underflow.
                      AfterHeadCase{"Empty", {}, 0, kShort, {kUntouched}},
                      AfterHeadCase{"OneZeroByte", {0}, 0, kShort, {kUntouched}}),
    case_name<AfterHeadCase>);
// clang-format on

TEST(EasSequence, ThirtyTwoBytesAfterTheHead) {
  // The sequence 1 to 32 makes any shifted or dropped byte visible. The area's whole room is
  // compared with it, so this test relies on TAGPORT_EAS_ROOM being 32.
  Bytes sequence(32);
  for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<std::uint8_t>(i + 1);
  const auto unpack = [](const Bytes& reply) {
    return into_area([&](std::span<std::uint8_t> area) { return tagport::vicinity::eas_sequence(reply, area); },
                     TAGPORT_EAS_ROOM, TAGPORT_EAS_ROOM);
  };
  EXPECT_EQ(unpack(cat({{0, 0, 0}, sequence})), std::make_pair(std::int16_t{0}, sequence));
  // Bytes after the sequence are not looked at.
  EXPECT_EQ(unpack(cat({{0, 0, 0}, sequence, {0x99}})), std::make_pair(std::int16_t{0}, sequence));
  const Bytes untouched(32, kUntouched);
  // Thirty-one bytes are refused and the area stays untouched. A reply of {0x20, 0} returns the
  // reader's status.
  EXPECT_EQ(unpack(cat({{0, 0, 0}, Bytes(sequence.begin(), sequence.end() - 1)})), std::make_pair(kShort, untouched));
  EXPECT_EQ(unpack({0x20, 0}), std::make_pair(std::int16_t{0x20}, untouched));
}

// The test name, the area with its count byte first, and the status compare_read_back must give.
struct ReadBackCase {
  std::string name;
  Bytes area;  // as rf_read_mulblock left it
  std::int16_t status;
};
TAGPORT_PRINT_ROW_AS_NAME(ReadBackCase)

class ReadBack : public ::testing::TestWithParam<ReadBackCase> {};

// The count byte says how many bytes follow, and the last four of them are matched against the
// written data. Count 5 has a security-status byte before the data; count 4 has none, and the 0xEE
// after the data is never read. A count below 4, or one that runs past the area's end (9 with only
// 5 bytes behind it), gives kShort. A mismatch gives TAGPORT_E_BLOCK_DIFFERS.
TEST_P(ReadBack, LastFourBytesAgainstTheData) {
  const std::array<std::uint8_t, 4> written = {'B', 'O', 'O', 'K'};
  EXPECT_EQ(tagport::vicinity::compare_read_back(GetParam().area, written), GetParam().status);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Areas, ReadBack,
    ::testing::Values(ReadBackCase{"WithSecurityStatus", {5, 0, 'B', 'O', 'O', 'K'}, 0},
                      ReadBackCase{"WithoutSecurityStatus", {4, 'B', 'O', 'O', 'K', 0xEE}, 0},
                      ReadBackCase{"Differs", {5, 0, 'B', 'O', 'O', 'T'}, TAGPORT_E_BLOCK_DIFFERS},
                      ReadBackCase{"FewerThanFourBytes", {3, 'O', 'O', 'K'}, kShort},
                      ReadBackCase{"Nothing", {0}, kShort},
                      ReadBackCase{"CountPastTheArea", {9, 0, 'B', 'O', 'O', 'K'}, kShort}),
    case_name<ReadBackCase>);
// clang-format on

}  // namespace
}  // namespace tagport_test
