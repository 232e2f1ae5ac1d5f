// SPDX-License-Identifier: MIT
// Value blocks, the short value, the trailer and the one-call operations,
// through the real serial link against the simulated reader and card: the
// frames on the wire, and the card's memory before and after.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "rig.h"
#include "tagport.h"
#include "tagsim/value_family.h"
#include "testing.h"

namespace reader_test {
namespace {

// Sector 2 of the demo card: transport keys, a value pair in blocks 9 and 10.
constexpr std::uint8_t kSector = 2;
// Sector 2 spans blocks 8 to 11, so 9 and 10 sit in it and block 11 is its trailer, which
// TransferToTrailerRefused aims at; ChangeB3 likewise reaches sector 5's trailer as block 5*4+3 =
// 23 = 0x17.
constexpr std::uint8_t kPrimary = 9;
constexpr std::uint8_t kMirror = 10;
// Loaded as key A (selector 0) by authenticate() and OneCall; the trailer keeps it as key A and
// kKeyB as key B.
const tagsim::Key kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const tagsim::Key kKeyB = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
// HL mode: request mode 1, anticollision, key selector 0 (key A).
constexpr std::uint8_t kFindAndKeyA = 0x01;

// Lays out the value block the tests expect on the wire and in the simulated card: bytes 0-3 hold
// the value little-endian, 4-7 its bitwise complement, 8-11 the value again, and 12-15 the
// address, its complement, the address, its complement. For value 0xFFFFFFFE at address 9 this
// gives FE FF FF FF 01 00 00 00 FE FF FF FF 09 F6 09 F6, the payload of
// InitvalWritesTheValueBlockLayout.
tagsim::Block value_block(std::uint32_t value, std::uint8_t address) {
  tagsim::Block block{};
  for (int i = 0; i < 4; ++i) {
    block[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    block[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(~value >> (8 * i));
    block[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  // Bytes 12 and 14 get the address, and bytes 13 and 15 get its complement (9 gives F6).
  block[12] = block[14] = address;
  block[13] = block[15] = static_cast<std::uint8_t>(~address);
  return block;
}

// Each block carries its own address byte, so a mirror later filled by restore and transfer shows
// address 9 instead of 10, which the copy tests check for.
tagsim::Card value_card(std::uint32_t primary, std::uint32_t mirror,
                        tagsim::AccessConditions conditions = {0, 0, 0, 1}) {
  tagsim::Card card = tagsim::demo_card();
  card.set_sector_keys(kSector, kTransportKey, conditions, kKeyB);
  card.set_block(kPrimary, value_block(primary, kPrimary));
  card.set_block(kMirror, value_block(mirror, kMirror));
  return card;
}

// Renders the exchanges as the command byte in hex, then ": " and the payload if there is one,
// joined by " | ". A command with no payload stands alone, such as the trailing "45" of the
// one-call operations, and an empty list gives "".
std::string frames(const std::vector<tagsim::Exchange>& exchanges) {
  std::string text;
  for (const auto& exchange : exchanges) {
    if (!text.empty()) text += " | ";
    text += tagsim::hex(std::span(&exchange.command, 1));
    if (!exchange.payload.empty()) text += ": " + tagsim::hex(exchange.payload);
  }
  return text;
}

// Every test calls open(), or OneCall::SetUp does, before h(), block() or sent(), because these
// dereference rig_.
class ValueCard : public ::testing::Test {
 protected:
  // Replaces any earlier rig with a fresh one holding just this card; ValueRights picks the Hid
  // link, and all other tests use Serial.
  void open(tagsim::Card card, Link link = Link::Serial) {
    rig_ = std::make_unique<Rig>(link, RigOptions{.cards = {std::move(card)}});
  }
  // Card selected, sector 2 authenticated with key A (or B), frames forgotten.
  void authenticate(std::uint8_t mode = 0, const tagsim::Key& key = kTransportKey) {
    // The order is load key, select the card with request mode 1, then authenticate the sector.
    // forget() then drops these frames so sent() shows only the operation under test. Mode 0 uses
    // key A, and mode 4 is passed with kKeyB.
    std::uint32_t serial = 0;
    ASSERT_EQ(rf_load_key(h(), mode, kSector, key.data()), 0);
    ASSERT_EQ(rf_card(h(), 1, &serial), 0);
    ASSERT_EQ(rf_authentication(h(), mode, kSector), 0);
    rig_->forget();
  }
  std::int32_t h() { return rig_->handle(); }
  // Reads the simulator's stored memory directly, not through the reader, so card checks do not
  // depend on the library's own read path.
  tagsim::Block block(int number) { return rig_->model().card(tagsim::kDemoUid)->block(number); }
  std::string sent() { return frames(rig_->exchanges()); }

  std::unique_ptr<Rig> rig_;
};

// ---- single value commands -------------------------------------------------

TEST_F(ValueCard, InitvalWritesTheValueBlockLayout) {
  open(value_card(0, 0));
  authenticate();
  ASSERT_EQ(rf_initval(h(), kPrimary, 0xFFFFFFFE), 0);
  EXPECT_EQ(sent(), "47: 09 FE FF FF FF 01 00 00 00 FE FF FF FF 09 F6 09 F6");
  std::uint32_t value = 0;
  ASSERT_EQ(rf_readval(h(), kPrimary, &value), 0);
  EXPECT_EQ(value, 0xFFFFFFFEu);
}

// One row per single-block command. The primary starts at `stored` with the mirror at 1, `call`
// runs on the open handle, and `after` is the primary value expected afterwards.
struct ChangeCase {
  std::string name;
  std::function<std::int16_t(std::int32_t)> call;
  std::uint32_t stored;
  std::int16_t status;
  std::string frames;  // after authentication
  std::uint32_t after;
};

// Lets gtest print a row by its name instead of raw bytes.
void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const ChangeCase kChanges[] = {
    {"IncrementThenTransfer", [](std::int32_t h) { return rf_increment(h, kPrimary, 0x01020304); }, 100, 0,
     "46: 09 | 48: 09 04 03 02 01 | 4B: 09", 100 + 0x01020304},
    {"IncrementToLargestValue", [](std::int32_t h) { return rf_increment(h, kPrimary, 1); }, 0xFFFFFFFD, 0,
     "46: 09 | 48: 09 01 00 00 00 | 4B: 09", 0xFFFFFFFE},
    {"IncrementReachingAllOnes", [](std::int32_t h) { return rf_increment(h, kPrimary, 1); }, 0xFFFFFFFE,
     TAGPORT_E_VALUE_OVERFLOW, "46: 09", 0xFFFFFFFE},
    // The sum wraps past 2^32: refused too, or a large balance would become 0x10.
    {"IncrementWrapping", [](std::int32_t h) { return rf_increment(h, kPrimary, 0x20); }, 0xFFFFFFF0,
     TAGPORT_E_VALUE_OVERFLOW, "46: 09", 0xFFFFFFF0},
    {"DecrementByAll", [](std::int32_t h) { return rf_decrement(h, kPrimary, 500); }, 500, 0,
     "46: 09 | 49: 09 F4 01 00 00 | 4B: 09", 0},
    {"DecrementByOneMore", [](std::int32_t h) { return rf_decrement(h, kPrimary, 501); }, 500,
     TAGPORT_E_VALUE_TOO_SMALL, "46: 09", 500},
    {"DecrementTransferNoCheck", [](std::int32_t h) { return rf_decrement_transfer(h, kPrimary, 7); }, 10, 0,
     "57: 09 07 00 00 00", 3},
    {"RestoreThenTransferCopies", [](std::int32_t h) {
       // Copies the primary into the mirror by restoring 9 and transferring to 10, and returns the
       // first nonzero status. With stored 42 the mirror ends as value_block(42, 9).
       const std::int16_t s = rf_restore(h, kPrimary);
       return s != 0 ? s : rf_transfer(h, kMirror);
     },
     42, 0, "4A: 09 | 4B: 0A", 42},
};
// clang-format on

class ValueChange : public ValueCard, public ::testing::WithParamInterface<ChangeCase> {};

// Refused rows, such as 0xFFFFFFFE + 1 reaching all ones, send only the "46: 09" frame. The
// library decides from the value it reads, so no change frame reaches the card and the primary
// stays as stored.
TEST_P(ValueChange, FramesAndCard) {
  const ChangeCase& row = GetParam();
  open(value_card(row.stored, 1));
  authenticate();
  EXPECT_EQ(row.call(h()), row.status);
  EXPECT_EQ(sent(), row.frames);
  EXPECT_EQ(block(kPrimary), value_block(row.after, kPrimary));
  // Only this row changes the mirror; the others leave it at 1 and do not check it.
  if (row.name == "RestoreThenTransferCopies") {
    // The mirror now holds the primary's value and address bytes.
    EXPECT_EQ(block(kMirror), value_block(42, kPrimary));
  }
}

// The row name becomes the test name, so names must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Commands, ValueChange, ::testing::ValuesIn(kChanges),
                         [](const auto& row_info) { return row_info.param.name; });

// The primary's first and third copies disagree (100 versus 99). readval then reports a format
// error and leaves its output alone, while increment and decrement report a read error and send
// nothing after the read. The mirror's complement is zeroed yet it still reads as 5, and the four
// calls produce just one 46 frame each.
TEST_F(ValueCard, InconsistentBlockReadsAsFormatButStopsChangesAsUnreadable) {
  tagsim::Card card = value_card(100, 100);
  tagsim::Block broken = value_block(100, kPrimary);
  broken[8] = 99;  // third copy differs
  card.set_block(kPrimary, broken);
  tagsim::Block loose = value_block(5, kMirror);
  loose[4] = 0;  // complement wrong: the library does not look at it
  card.set_block(kMirror, loose);
  open(card);
  authenticate();
  // Preset to 7 so that an untouched output can be told apart from a written one.
  std::uint32_t value = 7;
  EXPECT_EQ(rf_readval(h(), kPrimary, &value), TAGPORT_E_VALUE_FORMAT);
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(rf_increment(h(), kPrimary, 1), TAGPORT_E_VALUE_READ);
  EXPECT_EQ(rf_decrement(h(), kPrimary, 1), TAGPORT_E_VALUE_READ);
  EXPECT_EQ(rf_readval(h(), kMirror, &value), 0);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(sent(), "46: 09 | 46: 09 | 46: 09 | 46: 0A");
}

// Block 13 lies in sector 3, while only sector 2 is authenticated, so the read fails. The
// increment stops at that failed read and reports the same status.
TEST_F(ValueCard, UnreadableBlockIsMinus64) {
  open(value_card(1, 1));
  authenticate();
  std::uint32_t value = 0;
  EXPECT_EQ(rf_readval(h(), 13, &value), TAGPORT_E_VALUE_READ);  // sector 3 is not authenticated
  EXPECT_EQ(rf_increment(h(), 13, 1), TAGPORT_E_VALUE_READ);
}

// The card refuses what the access conditions refuse; the reader's status
// comes back unchanged and the card is not changed.
struct RightsCase {
  // `key_b` picks authentication with kKeyB under mode 4 instead of the transport key. `status` is
  // the card's answer handed back unchanged, and `after` is the primary value afterwards.
  std::string name;
  tagsim::AccessConditions conditions;
  bool key_b;
  std::function<std::int16_t(std::int32_t)> call;
  std::int16_t status;
  std::uint32_t after;
};

void PrintTo(const RightsCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const RightsCase kRights[] = {
    // 001: the value may only be spent.
    {"SpendOnlyRefusesIncrement", {1, 1, 1, 1}, false, [](std::int32_t h) { return rf_increment(h, kPrimary, 5); },
     tagsim::status::kAccessDenied, 50},
    {"SpendOnlyAllowsDecrement", {1, 1, 1, 1}, false, [](std::int32_t h) { return rf_decrement(h, kPrimary, 5); }, 0,
     45},
    {"SpendOnlyRefusesWrite", {1, 1, 1, 1}, false, [](std::int32_t h) { return rf_initval(h, kPrimary, 5); },
     tagsim::status::kAccessDenied, 50},
    // 110: key B recharges, key A only spends.
    {"RechargeRefusedToKeyA", {6, 6, 6, 3}, false, [](std::int32_t h) { return rf_increment(h, kPrimary, 5); },
     tagsim::status::kAccessDenied, 50},
    {"RechargeByKeyB", {6, 6, 6, 3}, true, [](std::int32_t h) { return rf_increment(h, kPrimary, 5); }, 0, 55},
    {"SpendByKeyA", {6, 6, 6, 3}, false, [](std::int32_t h) { return rf_decrement(h, kPrimary, 5); }, 0, 45},
    // 010: read only; restore and transfer are refused as well.
    {"ReadOnlyRefusesDecrement", {2, 2, 2, 1}, false, [](std::int32_t h) { return rf_decrement(h, kPrimary, 5); },
     tagsim::status::kAccessDenied, 50},
    {"ReadOnlyRefusesRestore", {2, 2, 2, 1}, false, [](std::int32_t h) { return rf_restore(h, kPrimary); },
     tagsim::status::kAccessDenied, 50},
    {"TransferWithoutRegister", {0, 0, 0, 1}, false, [](std::int32_t h) { return rf_transfer(h, kPrimary); },
     tagsim::status::kNotValueBlock, 50},
    {"TransferToTrailerRefused", {0, 0, 0, 1}, false,
     [](std::int32_t h) {
       // The restore from block 9 succeeds; the transfer into block 11, the sector trailer, is
       // what the card refuses.
       const std::int16_t s = rf_restore(h, kPrimary);
       return s != 0 ? s : rf_transfer(h, 11);
     },
     tagsim::status::kAccessDenied, 50},
};
// clang-format on

class ValueRights : public ValueCard, public ::testing::WithParamInterface<RightsCase> {};

// Runs over the Hid link. Both blocks start at 50, so `after` shows whether the card applied the
// change: an allowed decrement of 5 leaves 45, and a refusal leaves 50.
TEST_P(ValueRights, CardDecides) {
  const RightsCase& row = GetParam();
  open(value_card(50, 50, row.conditions), Link::Hid);
  if (row.key_b) {
    // Mode 4 with the key B bytes, as in the recharge rows.
    authenticate(4, kKeyB);
  } else {
    authenticate();
  }
  EXPECT_EQ(row.call(h()), row.status);
  EXPECT_EQ(block(kPrimary), value_block(row.after, kPrimary));
}

INSTANTIATE_TEST_SUITE_P(Card, ValueRights, ::testing::ValuesIn(kRights),
                         [](const auto& row_info) { return row_info.param.name; });

// ---- the short value of block 4 ----------------------------------------------

tagsim::Block short_block(std::initializer_list<std::uint8_t> front) {
  // Fills the block with 0xFF and then overwrites its leading bytes. {0xE8, 0x03, 0x17, 0xFC} is
  // 1000 little-endian followed by its complement 0xFC17, which NoPortSlotZero lowers to 990.
  tagsim::Block block;
  block.fill(0xFF);
  std::copy(front.begin(), front.end(), block.begin());
  return block;
}

// `port_answers` sets whether the simulator answers the query sent as frame 55, which opens every
// row. With an answer, the library sends a single 57 frame for block 4. Without one, it reads
// block 4 and sends 49 to block 4 or 5, depending on which 4-byte pair holds a value and its
// complement.
struct ShortCase {
  std::string name;
  tagsim::Block stored;
  bool port_answers;
  std::uint16_t amount;
  std::int16_t status;
  std::string frames;
  std::uint16_t after;  // rf_readval_ml afterwards
};

// Names each row in gtest output, as for the other tables.
void PrintTo(const ShortCase& row, std::ostream* out) { *out << row.name; }

// clang-format off
const ShortCase kShortCases[] = {
    {"PortAnswersDecrementTransfer", short_block({0xE8, 0x03, 0x17, 0xFC}), true, 0x0102, 0,
     "55 | 57: 04 02 01 00 00", 1000 - 0x0102},
    {"NoPortSlotZero", short_block({0xE8, 0x03, 0x17, 0xFC}), false, 10, 0, "55 | 46: 04 | 49: 04 0A 00 00 00", 990},
    {"NoPortOnlySlotOne", short_block({0xFF, 0xFF, 0xFF, 0xFF, 0x64, 0x00, 0x9B, 0xFF}), false, 1, 0,
     "55 | 46: 04 | 49: 05 01 00 00 00", 99},
    {"NoPortNeitherSlot", short_block({0x01, 0x00, 0x01, 0x00}), false, 1, TAGPORT_E_ARGUMENT, "55 | 46: 04", 0},
    {"MoreThanTheValue", short_block({0x05, 0x00, 0xFA, 0xFF}), true, 6, tagsim::status::kValueTooSmall,
     "55 | 57: 04 06 00 00 00", 5},
};
// clang-format on

class ShortValue : public ValueCard, public ::testing::WithParamInterface<ShortCase> {};

// Sector 1 holds block 4, so the test loads the key, selects and authenticates sector 1 by hand
// rather than through authenticate(), which is fixed to kSector.
TEST_P(ShortValue, DecrementBranches) {
  const ShortCase& row = GetParam();
  tagsim::Card card = tagsim::demo_card();
  card.set_sector_keys(1, kTransportKey, {0, 0, 0, 1}, kKeyB);
  card.set_block(4, row.stored);
  open(card);
  // Set before forget() and the decrement, so the very first frame 55 of the operation sees it.
  rig_->model().set_port_query_answers(row.port_answers);
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_load_key(h(), 0, 1, kTransportKey.data()), 0);
  ASSERT_EQ(rf_card(h(), 1, &serial), 0);
  ASSERT_EQ(rf_authentication(h(), 0, 1), 0);
  rig_->forget();
  EXPECT_EQ(rf_decrement_ml(h(), row.amount), row.status);
  EXPECT_EQ(sent(), row.frames);
  std::uint16_t value = 0;
  const std::int16_t read = rf_readval_ml(h(), &value);
  // In this row neither the first pair (01 00 / 01 00) nor the second (FF FF / FF FF) is a value
  // beside its complement, so the read fails just as the decrement did.
  if (row.name == "NoPortNeitherSlot") {
    EXPECT_EQ(read, TAGPORT_E_ARGUMENT);
  } else {
    EXPECT_EQ(read, 0);
    EXPECT_EQ(value, row.after);
  }
}

INSTANTIATE_TEST_SUITE_P(Block4, ShortValue, ::testing::ValuesIn(kShortCases),
                         [](const auto& row_info) { return row_info.param.name; });

// 0x1234 goes out as 34 12 followed by its complement CB ED, and the remaining twelve bytes are
// 0xFF.
TEST_F(ValueCard, ShortValueInitAndRead) {
  tagsim::Card card = tagsim::demo_card();
  card.set_sector_keys(1, kTransportKey, {0, 0, 0, 1}, kKeyB);
  open(card);
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_load_key(h(), 0, 1, kTransportKey.data()), 0);
  ASSERT_EQ(rf_card(h(), 1, &serial), 0);
  ASSERT_EQ(rf_authentication(h(), 0, 1), 0);
  rig_->forget();
  ASSERT_EQ(rf_initval_ml(h(), 0x1234), 0);
  EXPECT_EQ(sent(), "47: 04 34 12 CB ED FF FF FF FF FF FF FF FF FF FF FF FF");
  std::uint16_t value = 0;
  ASSERT_EQ(rf_readval_ml(h(), &value), 0);
  EXPECT_EQ(value, 0x1234);
}

// ---- the sector trailer ---------------------------------------------------------

TEST_F(ValueCard, ChangeB3WritesTheTrailerOfTheSector) {
  // Sector 5's trailer is block 0x17. The frame carries the new key A, the access bytes built from
  // conditions 0, 0, 0, 1 (FF 07 80), the 0x69 argument, and then key B.
  open(tagsim::demo_card());
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_load_key(h(), 0, 5, kTransportKey.data()), 0);
  ASSERT_EQ(rf_card(h(), 1, &serial), 0);
  ASSERT_EQ(rf_authentication(h(), 0, 5), 0);
  rig_->forget();
  // The transport key stays loaded for sector 5 after the change, so the following authentication
  // uses the old key.
  const tagsim::Key key_a = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  ASSERT_EQ(rf_changeb3(h(), 5, key_a.data(), 0, 0, 0, 1, 0x69, kKeyB.data()), 0);
  EXPECT_EQ(sent(), "47: 17 A0 A1 A2 A3 A4 A5 FF 07 80 69 B0 B1 B2 B3 B4 B5");
  EXPECT_EQ(rig_->model().card(tagsim::kDemoUid)->key(5, tagsim::KeyType::A), key_a);
  // The new key A is in force: the transport key no longer opens the sector.
  EXPECT_EQ(rf_authentication(h(), 0, 5), tagsim::status::kAuthFailed);
}

// ---- one-call operations -----------------------------------------------------------

constexpr char kFindSelect[] = "41: 01 | 42: 00 00 00 00 00 | 43: 3A 5C 71 9E";

// Prefixes the frames that HL mode 1 sends before its own work: the request, anticollision and
// select of the demo card.
std::string with_find(const std::string& rest) { return std::string(kFindSelect) + " | " + rest; }

class OneCall : public ValueCard {
 protected:
  // Loads only key A for sector 2, without selecting or authenticating, because each HL call
  // finds, selects and authenticates by itself.
  void SetUp() override {
    // Trailer condition 3: key B is a key (not readable), so it can authenticate.
    open(value_card(1000, 1000, {0, 0, 0, 3}));
    ASSERT_EQ(rf_load_key(h(), 0, kSector, kTransportKey.data()), 0);
    rig_->forget();
  }
};

// The frames trace 1000 - 250 = 750. After the 44 frame with selector 0 and sector 2, both blocks
// are read and the primary read again, then the decrement (FA 00 00 00) is applied and transferred
// to 9. Restore 9 and transfer to 10 copy the result, both blocks are re-read, and 45 leaves the
// card halted.
TEST_F(OneCall, DecrementStepByStep) {
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 250, 0, &value, &serial), 0);
  EXPECT_EQ(value, 750u);
  EXPECT_EQ(serial, demo_serial());
  EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 09 | 46: 0A | 46: 09 | 49: 09 FA 00 00 00 | 4B: 09 | 4A: 09 | "
                              "4B: 0A | 46: 09 | 46: 0A | 45"));
  EXPECT_EQ(block(kPrimary), value_block(750, kPrimary));
  // The mirror shows address 9, since it was filled by copying the primary.
  EXPECT_EQ(block(kMirror), value_block(750, kPrimary));
  EXPECT_EQ(rig_->model().card(tagsim::kDemoUid)->state(), tagsim::Card::State::Halted);
}

// Starts at 1000, so an increment of 24 gives 1024.
TEST_F(OneCall, IncrementAndItsRefusals) {
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_HL_increment(h(), kFindAndKeyA, kSector, 24, 0, &value, &serial), 0);
  EXPECT_EQ(value, 1024u);
  EXPECT_EQ(block(kMirror), value_block(1024, kPrimary));
  rig_->forget();
  // Passing 0xFFFFFFFF, or wrapping past it, stops after reading the primary.
  for (const std::uint32_t amount : {0xFFFFFBFFu, 0xFFFFFFF0u}) {
    value = 7;
    EXPECT_EQ(rf_HL_increment(h(), kFindAndKeyA, kSector, amount, 0, &value, &serial), TAGPORT_E_VALUE_OVERFLOW);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 09"));
    rig_->forget();
  }
  // 1025 exceeds the 1024 stored, so this is refused at the same point and the primary keeps 1024.
  EXPECT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 1025, 0, &value, &serial), TAGPORT_E_VALUE_TOO_SMALL);
  EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 09"));
  EXPECT_EQ(block(kPrimary), value_block(1024, kPrimary));
}

// A mirror of 999 against a primary of 1000 ends the call after both reads with a verify error.
// Nothing is written, and unlike the failed HL write below, the serial output stays 0.
TEST_F(OneCall, PairThatDiffersIsLeftAlone) {
  rig_->model().update_card(tagsim::kDemoUid,
                            [](tagsim::Card& card) { card.set_block(kMirror, value_block(999, kMirror)); });
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  EXPECT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 1, 0, &value, &serial), TAGPORT_E_VERIFY);
  EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 09 | 46: 0A"));
  EXPECT_EQ(block(kPrimary), value_block(1000, kPrimary));
  EXPECT_EQ(block(kMirror), value_block(999, kMirror));
  EXPECT_EQ(serial, 0u);
}

// The card loses power between the decrement and the copy to the mirror:
// the pair differs, later changes stop, and initialising the pair mends it.
TEST_F(OneCall, TornDecrementLeavesThePairApart) {
  // The simulator gives no answer to the frame after the first transfer, so the restore 4A gets
  // none. The decrement is stored in the primary (900), while the mirror keeps 1000 with its own
  // address.
  rig_->model().value_family().tear_after_transfers(1);
  std::uint32_t value = 0;
  std::uint32_t serial = 0;
  EXPECT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 100, 0, &value, &serial), tagsim::status::kNoCard);
  EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 09 | 46: 0A | 46: 09 | 49: 09 64 00 00 00 | 4B: 09 | 4A: 09"));
  EXPECT_EQ(block(kPrimary), value_block(900, kPrimary));
  EXPECT_EQ(block(kMirror), value_block(1000, kMirror));

  // The pair now differs, so both calls stop at the verify step and the primary stays at 900.
  EXPECT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 100, 0, &value, &serial), TAGPORT_E_VERIFY);
  EXPECT_EQ(rf_HL_increment(h(), kFindAndKeyA, kSector, 100, 0, &value, &serial), TAGPORT_E_VERIFY);
  EXPECT_EQ(block(kPrimary), value_block(900, kPrimary));

  std::uint32_t in_out = 0;
  // HL initval writes both blocks and so makes the pair agree again; its in/out argument receives
  // the serial, after which 900 - 100 = 800 succeeds.
  ASSERT_EQ(rf_HL_initval(h(), kFindAndKeyA, kSector, 900, &in_out), 0);
  EXPECT_EQ(in_out, demo_serial());
  ASSERT_EQ(rf_HL_decrement(h(), kFindAndKeyA, kSector, 100, 0, &value, &serial), 0);
  EXPECT_EQ(value, 800u);
}

// Each block is written with its own address bytes (09 F6, then 0A F5), so the mirror keeps
// address 10 here, unlike the copy path. Both blocks are read back before the closing 45.
TEST_F(OneCall, InitvalWritesBothBlocks) {
  std::uint32_t serial = 0;
  ASSERT_EQ(rf_HL_initval(h(), kFindAndKeyA, kSector, 0x00010203, &serial), 0);
  EXPECT_EQ(sent(), with_find("44: 00 02 | 47: 09 03 02 01 00 FC FD FE FF 03 02 01 00 09 F6 09 F6 | "
                              "47: 0A 03 02 01 00 FC FD FE FF 03 02 01 00 0A F5 0A F5 | 46: 09 | 46: 0A | 45"));
  EXPECT_EQ(block(kMirror), value_block(0x00010203, kMirror));
}

// Modes 0x02 and up: no anticollision; the serial number given is selected.
TEST_F(OneCall, ReadWithGivenSerialAndKeyB) {
  // Selector 4 loads kKeyB, which trailer condition 3 from SetUp lets authenticate.
  ASSERT_EQ(rf_load_key(h(), 4, kSector, kKeyB.data()), 0);
  rig_->forget();
  std::array<std::uint8_t, 24> data{};
  data.fill(0xA5);
  std::uint32_t serial = 0;
  // 0x02 | 0x10 = 0x12. The low bits leave request mode 0, so the first frame is "41: 00", and no
  // anticollision frame 42 is sent before selecting the given serial.
  const std::uint8_t mode = 0x02 | (4 << 2);  // no anticollision, key selector 4 (key B)
  ASSERT_EQ(rf_HL_read(h(), mode, kPrimary, demo_serial(), data.data(), &serial), 0);
  EXPECT_EQ(sent(), "41: 00 | 43: 3A 5C 71 9E | 44: 04 02 | 46: 09 | 46: 09 | 45");
  rig_->forget();
  const tagsim::Block expected = value_block(1000, kPrimary);
  // The first 16 bytes of `data` get the block and the next 4 the serial (3A 5C 71 9E); byte 20
  // keeps its 0xA5, so 20 bytes are written.
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data.begin()));
  EXPECT_EQ(tagsim::hex(std::span(data).subspan(16, 4)), "3A 5C 71 9E");
  EXPECT_EQ(data[20], 0xA5);
  EXPECT_EQ(serial, demo_serial());

  // 32 hex characters plus a terminator fill text[0..32], and text[33] keeps its '#' to show
  // nothing is written past them.
  std::array<char, 34> text{};
  text.fill('#');
  // The card is halted now: request mode 1 wakes it.
  ASSERT_EQ(rf_HL_readhex(h(), mode | 0x01, kPrimary, demo_serial(), text.data(), &serial), 0);
  // The card was halted by the 45 frame of rf_HL_read, and setting bit 0 makes the first frame
  // "41: 01" instead of "41: 00".
  EXPECT_EQ(sent(), "41: 01 | 43: 3A 5C 71 9E | 44: 04 02 | 46: 09 | 46: 09 | 45");
  // Upper-case hex of value_block(1000, 9): E8030000 is 1000, 17FCFFFF its complement, and
  // 09F609F6 the address bytes.
  EXPECT_STREQ(text.data(), "E803000017FCFFFFE803000009F609F6");
  EXPECT_EQ(text[33], '#');
}

TEST_F(OneCall, WriteVerifiesAndStoresTheFoundSerial) {
  std::uint32_t serial = 0x11111111;
  // The lower-case hex text is written as the 16 bytes 00 to FF to block 8, which is then read
  // back with 46 before 45. The preset 0x11111111 is overwritten by the serial found.
  ASSERT_EQ(rf_HL_writehex(h(), kFindAndKeyA, 8, &serial, "00112233445566778899aabbccddeeff"), 0);
  EXPECT_EQ(serial, demo_serial());
  EXPECT_EQ(sent(), with_find("44: 00 02 | 47: 08 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF | 46: 08 | 45"));
  // Authentication fails after anticollision (no key loaded for sector 3):
  // the serial number found is stored all the same.
  serial = 0;
  const std::array<std::uint8_t, 16> data{};
  // Block 12 lies in sector 3, for which no key was loaded, so the 44 frame fails after
  // anticollision; the serial found still reaches the output.
  EXPECT_EQ(rf_HL_write(h(), kFindAndKeyA, 12, &serial, data.data()), tagsim::status::kAuthFailed);
  EXPECT_EQ(serial, demo_serial());
}

TEST_F(OneCall, AuthenticationLeavesTheCardOpen) {
  // No closing 45 is sent, so the card stays selected and sector 2 authenticated. A plain
  // rf_readval of the mirror therefore works without further frames besides its own read.
  ASSERT_EQ(rf_HL_authentication(h(), kFindAndKeyA, 0, 0, kSector), 0);
  std::uint32_t value = 0;
  ASSERT_EQ(rf_readval(h(), kMirror, &value), 0);
  EXPECT_EQ(value, 1000u);
  EXPECT_EQ(sent(), with_find("44: 00 02 | 46: 0A"));
}

// ---- DES on the reader -------------------------------------------------------------

TEST(DesOnReader, EightBytesUnderTheReadersKey) {
  Rig rig(Link::Serial);
  const std::array<std::uint8_t, 8> input = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  std::array<std::uint8_t, 8> reader_out{};
  // The payload sent is a 00 byte followed by the eight input bytes; the reply must equal
  // rf_encrypt run on the host with kReaderDesKey over the same 8 bytes.
  ASSERT_EQ(des_op(rig.handle(), 12345, input.data(), reader_out.data()), 0);
  EXPECT_EQ(tagsim::hex(rig.last().payload), "00 01 23 45 67 89 AB CD EF");
  std::array<std::uint8_t, 8> host_out{};
  ASSERT_EQ(rf_encrypt(tagsim::kReaderDesKey.data(), input.data(), 8, host_out.data()), 0);
  EXPECT_EQ(reader_out, host_out);
}

// A reply longer than the 30-byte room is refused; the output is untouched.
TEST(DesOnReader, OverlongReplyRefused) {
  Rig rig(Link::Serial);
  // Turns on the LongReply fault with the value 1 before the single des_op call.
  rig.faults().set(tagsim::Fault::LongReply, 1);
  const std::array<std::uint8_t, 8> input{};
  std::array<std::uint8_t, 8> output{};
  // Filled with 0xA5 so that the all_of check can prove no byte was written.
  output.fill(0xA5);
  EXPECT_EQ(des_op(rig.handle(), 0, input.data(), output.data()), TAGPORT_E_REPLY_TOO_LONG);
  EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](std::uint8_t b) { return b == 0xA5; }));
}

}  // namespace
}  // namespace reader_test
