// SPDX-License-Identifier: MIT
// The simulator's card rules, which the library tests lean on: access bytes
// and what each key may do under them.
#include <gtest/gtest.h>

#include "tagsim/card.h"
#include "tagsim/tagsim.h"

namespace reader_test {
namespace {

using tagsim::AccessConditions;
using tagsim::KeyType;

// Each row pairs four access conditions with the hex text of the three access bytes they encode
// to.
struct AccessBytesCase {
  AccessConditions conditions;
  std::string bytes;
};

// Test names and failure messages show the row by its expected bytes.
void PrintTo(const AccessBytesCase& row, std::ostream* out) { *out << row.bytes; }

class AccessBytes : public ::testing::TestWithParam<AccessBytesCase> {};

// Each row is checked both ways: encoding must give the expected bytes, and decoding those bytes
// must give back the same conditions.
TEST_P(AccessBytes, EncodeAndDecode) {
  const auto encoded = tagsim::encode_access(GetParam().conditions);
  EXPECT_EQ(tagsim::hex(encoded), GetParam().bytes);
  EXPECT_EQ(tagsim::decode_access(encoded), GetParam().conditions);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Known, AccessBytes,
                         ::testing::Values(AccessBytesCase{{0, 0, 0, 1}, "FF 07 80"},  // transport
                                           AccessBytesCase{{0, 0, 0, 3}, "7F 07 88"},  // keys by key B
                                           AccessBytesCase{{4, 4, 4, 3}, "78 77 88"},  // data written by key B
                                           AccessBytesCase{{7, 7, 7, 7}, "00 F0 FF"}));
// clang-format on

TEST(AccessBytes, BrokenComplementIsRefused) {
  // These are the transport bytes FF 07 80 with the last byte changed to 81, so the inverted
  // copies no longer match. decode_access then yields nothing.
  const std::array<std::uint8_t, 3> broken = {0xFF, 0x07, 0x81};
  EXPECT_FALSE(tagsim::decode_access(broken));
}

// `block` is 0 to 3 within sector 2, with 3 as the trailer. `read` and `write` say whether the key
// is expected to succeed at each.
struct RightsCase {
  std::string name;
  AccessConditions conditions;
  KeyType key;
  int block;  // in sector 2
  bool read;
  bool write;
};

void PrintTo(const RightsCase& row, std::ostream* out) { *out << row.name; }

class KeyRights : public ::testing::TestWithParam<RightsCase> {};

// Both key A and key B are set for sector 2, and the card is made Active and authenticated with
// the row's key before any access. Sector 2 starts at block 8, at four blocks per sector.
TEST_P(KeyRights, ReadAndWrite) {
  const RightsCase& row = GetParam();
  tagsim::Card card({1, 2, 3, 4});
  const tagsim::Key key_a = {1, 1, 1, 1, 1, 1};
  const tagsim::Key key_b = {2, 2, 2, 2, 2, 2};
  card.set_sector_keys(2, key_a, row.conditions, key_b);
  card.set_state(tagsim::Card::State::Active);
  card.set_authenticated(2, row.key);
  tagsim::Block out{};
  EXPECT_EQ(card.read(8 + row.block, out) == tagsim::Card::Outcome::Done, row.read);
  tagsim::Block data{};
  data.fill(0x42);
  // The trailer is written back with its current contents, block 11, so its access bytes stay
  // consistent. With other bytes the write could fail as malformed instead of testing the rights.
  if (row.block == 3) data = card.block(11);  // a trailer write with its own access bytes
  EXPECT_EQ(card.write(8 + row.block, data) == tagsim::Card::Outcome::Done, row.write);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Conditions, KeyRights,
    ::testing::Values(RightsCase{"TransportDataKeyA", {0, 0, 0, 1}, KeyType::A, 0, true, true},
                      // Key B is readable in the transport trailer, so it opens nothing.
                      RightsCase{"TransportDataKeyB", {0, 0, 0, 1}, KeyType::B, 0, false, false},
                      RightsCase{"ReadOnlyData", {2, 2, 2, 3}, KeyType::A, 1, true, false},
                      RightsCase{"KeyBWritesData", {4, 4, 4, 3}, KeyType::A, 2, true, false},
                      RightsCase{"KeyBWritesDataWithB", {4, 4, 4, 3}, KeyType::B, 2, true, true},
                      RightsCase{"OnlyKeyBReads", {3, 3, 3, 3}, KeyType::A, 0, false, false},
                      RightsCase{"LockedBlock", {7, 7, 7, 3}, KeyType::B, 0, false, false},
                      RightsCase{"TrailerByKeyA", {0, 0, 0, 1}, KeyType::A, 3, true, true},
                      RightsCase{"TrailerFrozen", {0, 0, 0, 7}, KeyType::A, 3, true, false}),
    [](const auto& row_info) { return row_info.param.name; });
// clang-format on

TEST(TrailerRead, KeyAAlwaysReadsAsZeros) {
  // Block 7 is sector 1's trailer. Key A reads as zeros even though the card holds 1F 8E 2D 7C 6B
  // 5A, while the access bytes FF 07 80 and the byte 69 after them read as stored.
  tagsim::Card card = tagsim::demo_card();
  card.set_state(tagsim::Card::State::Active);
  card.set_authenticated(1, KeyType::A);
  tagsim::Block out{};
  ASSERT_EQ(card.read(7, out), tagsim::Card::Outcome::Done);
  EXPECT_EQ(tagsim::hex(out), "00 00 00 00 00 00 FF 07 80 69 00 00 00 00 00 00");
  EXPECT_EQ(tagsim::hex(card.key(1, KeyType::A)), "1F 8E 2D 7C 6B 5A");
}

TEST(TrailerWrite, InconsistentAccessBytesChangeNothing) {
  // Flipping one bit in byte 8 breaks the access bytes' complement. The write is Malformed, and
  // bytes 6 to 8 still hold FF 07 80.
  tagsim::Card card({1, 2, 3, 4});
  card.set_state(tagsim::Card::State::Active);
  card.set_authenticated(0, KeyType::A);
  tagsim::Block trailer = card.block(3);
  trailer[8] ^= 0x01;
  EXPECT_EQ(card.write(3, trailer), tagsim::Card::Outcome::Malformed);
  EXPECT_EQ(tagsim::hex(std::span(card.block(3)).subspan(6, 3)), "FF 07 80");
}

TEST(ManufacturerBlock, NeverWritten) {
  tagsim::Card card({1, 2, 3, 4});
  card.set_state(tagsim::Card::State::Active);
  card.set_authenticated(0, KeyType::A);
  // Block 0 starts with the UID 01 02 03 04 and then 04 08 04 00. Even with key A authenticated in
  // sector 0, writing it is Denied.
  EXPECT_EQ(tagsim::hex(std::span(card.block(0)).first(8)), "01 02 03 04 04 08 04 00");
  EXPECT_EQ(card.write(0, tagsim::Block{}), tagsim::Card::Outcome::Denied);
}

TEST(FaultNames, ParsedWithCounts) {
  // With "=2" the fault can be taken twice and is then spent. "noise" without a count means one
  // byte. An unknown name or a count that is not a non-negative number is refused.
  tagsim::Faults faults;
  EXPECT_TRUE(faults.set("bad-check=2"));
  EXPECT_TRUE(faults.take(tagsim::Fault::BadCheck));
  EXPECT_TRUE(faults.take(tagsim::Fault::BadCheck));
  EXPECT_FALSE(faults.take(tagsim::Fault::BadCheck));
  EXPECT_TRUE(faults.set("noise"));
  EXPECT_EQ(faults.noise_bytes(), 1);
  EXPECT_TRUE(faults.set("noise=4"));
  EXPECT_EQ(faults.noise_bytes(), 4);
  EXPECT_FALSE(faults.set("melt"));
  EXPECT_FALSE(faults.set("hangup=x"));
  EXPECT_FALSE(faults.set("hangup=-1"));
}

}  // namespace
}  // namespace reader_test
