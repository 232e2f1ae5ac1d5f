// SPDX-License-Identifier: MIT
#include "tagsim/card.h"

#include <algorithm>

namespace tagsim {

namespace {

// Who may do what, per condition C1C2C3 (index C1<<2 | C2<<1 | C3).
// Data blocks (decrement also stands for restore and for a transfer into
// the block):
//   C1C2C3  read   write  increment  decrement
//   0 0 0   A|B    A|B    A|B        A|B     (transport)
//   0 1 0   A|B    never  never      never
//   1 0 0   A|B    B      never      never
//   1 1 0   A|B    B      B          A|B     (value block, recharged with B)
//   0 0 1   A|B    never  never      A|B     (value block, only spent)
//   0 1 1   B      B      never      never
//   1 0 1   B      never  never      never
//   1 1 1   never  never  never      never
enum Who : std::uint8_t { Never = 0, OnlyA = 1, OnlyB = 2, Both = 3 };

struct DataRule {
  Who read;
  Who write;
  Who increment;
  Who decrement;
};
constexpr std::array<DataRule, 8> kDataRules = {{
    {Both, Both, Both, Both},      // 000
    {Both, Never, Never, Both},    // 001
    {Both, Never, Never, Never},   // 010
    {OnlyB, OnlyB, Never, Never},  // 011
    {Both, OnlyB, Never, Never},   // 100
    {OnlyB, Never, Never, Never},  // 101
    {Both, OnlyB, OnlyB, Both},    // 110
    {Never, Never, Never, Never},  // 111
}};

// Trailers:
//   C1C2C3  key A write  access read  access write  key B read  key B write
//   0 0 0   A            A            never         A           A
//   0 1 0   never        A            never         A           never
//   1 0 0   B            A|B          never         never       B
//   1 1 0   never        A|B          never         never       never
//   0 0 1   A            A            A             A           A   (transport)
//   0 1 1   B            A|B          B             never       B
//   1 0 1   never        A|B          B             never       never
//   1 1 1   never        A|B          never         never       never
struct TrailerRule {
  Who write_key_a;
  Who read_access;
  Who write_access;
  Who read_key_b;
  Who write_key_b;
};
constexpr std::array<TrailerRule, 8> kTrailerRules = {{
    {OnlyA, OnlyA, Never, OnlyA, OnlyA},  // 000
    {OnlyA, OnlyA, OnlyA, OnlyA, OnlyA},  // 001
    {Never, OnlyA, Never, OnlyA, Never},  // 010
    {OnlyB, Both, OnlyB, Never, OnlyB},   // 011
    {OnlyB, Both, Never, Never, OnlyB},   // 100
    {Never, Both, OnlyB, Never, Never},   // 101
    {Never, Both, Never, Never, Never},   // 110
    {Never, Both, Never, Never, Never},   // 111
}};

bool allows(Who who, KeyType key) {
  return (key == KeyType::A && (who & OnlyA) != 0) || (key == KeyType::B && (who & OnlyB) != 0);
}

constexpr AccessConditions kTransportConditions = {0, 0, 0, 1};
constexpr Key kTransportKey = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint8_t kAccessUserByte = 0x69;

int trailer_of(int sector) { return sector * 4 + 3; }

}  // namespace

std::array<std::uint8_t, 3> encode_access(const AccessConditions& conditions) {
  unsigned c1 = 0, c2 = 0, c3 = 0;
  for (unsigned b = 0; b < 4; ++b) {
    c1 |= ((conditions[b] >> 2) & 1u) << b;
    c2 |= ((conditions[b] >> 1) & 1u) << b;
    c3 |= (conditions[b] & 1u) << b;
  }
  return {static_cast<std::uint8_t>(((~c2 & 0xFu) << 4) | (~c1 & 0xFu)),
          static_cast<std::uint8_t>((c1 << 4) | (~c3 & 0xFu)), static_cast<std::uint8_t>((c3 << 4) | c2)};
}

std::optional<AccessConditions> decode_access(std::span<const std::uint8_t, 3> bytes) {
  const unsigned c1 = bytes[1] >> 4;
  const unsigned c2 = bytes[2] & 0xFu;
  const unsigned c3 = bytes[2] >> 4;
  const unsigned not_c1 = bytes[0] & 0xFu;
  const unsigned not_c2 = bytes[0] >> 4;
  const unsigned not_c3 = bytes[1] & 0xFu;
  if ((c1 ^ not_c1) != 0xF || (c2 ^ not_c2) != 0xF || (c3 ^ not_c3) != 0xF) return std::nullopt;
  AccessConditions conditions{};
  for (unsigned b = 0; b < 4; ++b) {
    conditions[b] = static_cast<std::uint8_t>((((c1 >> b) & 1u) << 2) | (((c2 >> b) & 1u) << 1) | ((c3 >> b) & 1u));
  }
  return conditions;
}

bool data_read_allowed(std::uint8_t condition, KeyType key) { return allows(kDataRules[condition & 7].read, key); }

bool data_write_allowed(std::uint8_t condition, KeyType key) { return allows(kDataRules[condition & 7].write, key); }

bool data_increment_allowed(std::uint8_t condition, KeyType key) {
  return allows(kDataRules[condition & 7].increment, key);
}

bool data_decrement_allowed(std::uint8_t condition, KeyType key) {
  return allows(kDataRules[condition & 7].decrement, key);
}

TrailerRights trailer_rights(std::uint8_t condition, KeyType key) {
  const TrailerRule& rule = kTrailerRules[condition & 7];
  return {allows(rule.write_key_a, key), allows(rule.read_access, key), allows(rule.write_access, key),
          allows(rule.read_key_b, key), allows(rule.write_key_b, key)};
}

bool key_b_readable(std::uint8_t trailer_condition) { return kTrailerRules[trailer_condition & 7].read_key_b != Never; }

Card::Card(const Uid& uid) : uid_(uid) {
  Block manufacturer{};
  std::copy(uid.begin(), uid.end(), manufacturer.begin());
  manufacturer[4] = static_cast<std::uint8_t>(uid[0] ^ uid[1] ^ uid[2] ^ uid[3]);
  manufacturer[5] = kSakClassic1k;
  std::copy(kAtqaClassic1k.begin(), kAtqaClassic1k.end(), manufacturer.begin() + 6);
  const std::array<std::uint8_t, 8> maker = {0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69};
  std::copy(maker.begin(), maker.end(), manufacturer.begin() + 8);
  blocks_[0] = manufacturer;
  for (int sector = 0; sector < kSectors; ++sector) {
    set_sector_keys(sector, kTransportKey, kTransportConditions, kTransportKey);
  }
}

void Card::set_block_text(int number, std::string_view text) {
  Block data{};
  std::copy_n(text.begin(), std::min(text.size(), data.size()), data.begin());
  set_block(number, data);
}

void Card::set_sector_keys(int sector, const Key& key_a, const AccessConditions& conditions, const Key& key_b) {
  Block trailer{};
  std::copy(key_a.begin(), key_a.end(), trailer.begin());
  const auto access = encode_access(conditions);
  std::copy(access.begin(), access.end(), trailer.begin() + 6);
  trailer[9] = kAccessUserByte;
  std::copy(key_b.begin(), key_b.end(), trailer.begin() + 10);
  set_block(trailer_of(sector), trailer);
}

Key Card::key(int sector, KeyType type) const {
  const Block& trailer = block(trailer_of(sector));
  Key key{};
  std::copy_n(trailer.begin() + (type == KeyType::A ? 0 : 10), 6, key.begin());
  return key;
}

std::optional<AccessConditions> Card::conditions(int sector) const {
  const Block& trailer = block(trailer_of(sector));
  return decode_access(std::span<const std::uint8_t, 3>(trailer.data() + 6, 3));
}

void Card::set_state(State state) {
  state_ = state;
  if (state != State::Active) clear_authentication();
}

void Card::set_authenticated(int sector, KeyType key) {
  authenticated_sector_ = sector;
  authenticated_key_ = key;
}

void Card::clear_authentication() {
  authenticated_sector_ = -1;
  authenticated_key_.reset();
  transfer_register_.reset();
}

bool Card::key_grants(int sector) const {
  const auto conds = conditions(sector);
  if (!conds || !authenticated_key_) return false;
  return !(*authenticated_key_ == KeyType::B && key_b_readable((*conds)[3]));
}

Card::Outcome Card::read(int number, Block& out) const {
  const int sector = number / 4;
  const int index = number % 4;
  if (!key_grants(sector)) return Outcome::Denied;
  const auto conds = *conditions(sector);
  const KeyType key = *authenticated_key_;
  if (index != 3) {
    if (!data_read_allowed(conds[static_cast<std::size_t>(index)], key)) return Outcome::Denied;
    out = block(number);
    return Outcome::Done;
  }
  // Key A never reads back; the other parts only where the bits allow.
  const TrailerRights rights = trailer_rights(conds[3], key);
  const Block& trailer = block(number);
  out = Block{};
  if (rights.read_access) std::copy_n(trailer.begin() + 6, 4, out.begin() + 6);
  if (rights.read_key_b) std::copy_n(trailer.begin() + 10, 6, out.begin() + 10);
  return Outcome::Done;
}

Card::Outcome Card::write(int number, const Block& data) {
  const int sector = number / 4;
  const int index = number % 4;
  if (number == 0 || !key_grants(sector)) return Outcome::Denied;
  const auto conds = *conditions(sector);
  const KeyType key = *authenticated_key_;
  if (index != 3) {
    if (!data_write_allowed(conds[static_cast<std::size_t>(index)], key)) return Outcome::Denied;
    set_block(number, data);
    return Outcome::Done;
  }
  // A trailer write changes the parts the bits let this key change and
  // leaves the others as they are; it is refused when no part may change.
  const TrailerRights rights = trailer_rights(conds[3], key);
  if (!rights.write_key_a && !rights.write_access && !rights.write_key_b) return Outcome::Denied;
  if (rights.write_access && !decode_access(std::span<const std::uint8_t, 3>(data.data() + 6, 3))) {
    return Outcome::Malformed;
  }
  Block trailer = block(number);
  if (rights.write_key_a) std::copy_n(data.begin(), 6, trailer.begin());
  if (rights.write_access) std::copy_n(data.begin() + 6, 4, trailer.begin() + 6);
  if (rights.write_key_b) std::copy_n(data.begin() + 10, 6, trailer.begin() + 10);
  set_block(number, trailer);
  return Outcome::Done;
}

bool Card::allows(int number, Operation operation) const {
  const int sector = number / 4;
  const int index = number % 4;
  if (index == 3 || !key_grants(sector)) return false;
  if (number == 0 && operation != Operation::Read) return false;
  const std::uint8_t condition = (*conditions(sector))[static_cast<std::size_t>(index)];
  const KeyType key = *authenticated_key_;
  switch (operation) {
    case Operation::Read: return data_read_allowed(condition, key);
    case Operation::Write: return data_write_allowed(condition, key);
    case Operation::Increment: return data_increment_allowed(condition, key);
    case Operation::Decrement: return data_decrement_allowed(condition, key);
  }
  return false;
}

Card demo_card() {
  Card card(kDemoUid);
  card.set_sector_keys(1, kDemoKeyA, kTransportConditions, Key{});
  // Issued cards carry the number with blanks around it and zero padding;
  // the desk program cuts at the first zero byte and trims the blanks.
  card.set_block_text(4, "  20240617 ");
  card.set_block_text(5, "8812");
  return card;
}

}  // namespace tagsim
