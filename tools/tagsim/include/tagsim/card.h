/* SPDX-License-Identifier: MIT */
// A MIFARE Classic 1K card as the simulated reader sees it: 16 sectors of
// four 16-byte blocks, block 0 the manufacturer block, the last block of
// every sector its trailer (key A, access bytes, key B). The card's protocol
// state (idle, ready, active, halted) and its authentication live here too,
// so that several cards can share the field.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tagsim {

using Block = std::array<std::uint8_t, 16>;
using Key = std::array<std::uint8_t, 6>;
using Uid = std::array<std::uint8_t, 4>;

constexpr int kSectors = 16;
constexpr int kBlocks = 64;

// A 1K card's answer to select (SAK) and to a request (ATQA, low byte
// first); block 0 carries both too.
constexpr std::uint8_t kSakClassic1k = 0x08;
constexpr std::array<std::uint8_t, 2> kAtqaClassic1k = {0x04, 0x00};

enum class KeyType { A, B };

// The three access bits (C1 C2 C3) of one block of a sector, packed as
// C1 << 2 | C2 << 1 | C3. A sector has four: blocks 0..2 and the trailer.
using AccessConditions = std::array<std::uint8_t, 4>;

// Access bytes 6..8 of a trailer for the given conditions.
std::array<std::uint8_t, 3> encode_access(const AccessConditions& conditions);
// Decodes trailer bytes 6..8; empty when the complement bits do not match
// (such a trailer would lock the sector on a real card).
std::optional<AccessConditions> decode_access(std::span<const std::uint8_t, 3> bytes);

// What a key may do with a data block under its condition bits.
bool data_read_allowed(std::uint8_t condition, KeyType key);
bool data_write_allowed(std::uint8_t condition, KeyType key);
bool data_increment_allowed(std::uint8_t condition, KeyType key);
// Decrement, restore, and transfer into the block share one right.
bool data_decrement_allowed(std::uint8_t condition, KeyType key);

// What a key may do with the parts of a trailer under its condition bits.
struct TrailerRights {
  bool write_key_a;
  bool read_access;
  bool write_access;
  bool read_key_b;
  bool write_key_b;
};
TrailerRights trailer_rights(std::uint8_t condition, KeyType key);
// Where key B can be read it is data, not a key: authenticating with it
// succeeds but grants nothing.
bool key_b_readable(std::uint8_t trailer_condition);

class Card {
 public:
  enum class State { Idle, Ready, Active, Halted };

  // A fresh card: every sector with the transport keys FFFFFFFFFFFF and the
  // transport access bytes FF 07 80 69, data blocks zero, block 0 holding the
  // UID, its BCC, SAK 0x08, ATQA 0x0004 and manufacturer bytes.
  explicit Card(const Uid& uid);

  const Uid& uid() const { return uid_; }

  // Raw memory, keys included (what the card holds, not what a read shows).
  const Block& block(int number) const { return blocks_.at(static_cast<std::size_t>(number)); }
  void set_block(int number, const Block& data) { blocks_.at(static_cast<std::size_t>(number)) = data; }
  // Text into a data block: the characters, then zero bytes to 16.
  void set_block_text(int number, std::string_view text);
  void set_sector_keys(int sector, const Key& key_a, const AccessConditions& conditions, const Key& key_b);

  Key key(int sector, KeyType type) const;
  // The sector's access conditions; empty when its access bytes are broken.
  std::optional<AccessConditions> conditions(int sector) const;

  // Protocol state.
  State state() const { return state_; }
  void set_state(State state);
  bool authenticated(int sector) const { return authenticated_sector_ == sector; }
  std::optional<KeyType> authenticated_key() const { return authenticated_key_; }
  void set_authenticated(int sector, KeyType key);
  void clear_authentication();

  // Block operations with the card's rules applied; the caller has checked
  // that the card is active and the block's sector authenticated.
  // Denied when the access bits refuse the operation; a trailer write whose
  // access bytes are not consistent is Malformed and changes nothing.
  enum class Outcome { Done, Denied, Malformed };
  Outcome read(int number, Block& out) const;
  Outcome write(int number, const Block& data);

  // Whether the authenticated key may do this to a data block (never to a
  // trailer or to block 0 for anything but reading), under the same
  // conditions as read() and write().
  enum class Operation { Read, Write, Increment, Decrement };
  bool allows(int number, Operation operation) const;

  // The card's transfer register: increment, decrement and restore leave
  // their result here (a whole value block, with the address bytes of the
  // block it came from) and transfer writes it to a block. It is lost with
  // the authentication (halt, a failed authentication, loss of power).
  const std::optional<Block>& transfer_register() const { return transfer_register_; }
  void set_transfer_register(const Block& value) { transfer_register_ = value; }

 private:
  bool key_grants(int sector) const;

  Uid uid_;
  std::array<Block, kBlocks> blocks_{};
  State state_ = State::Idle;
  int authenticated_sector_ = -1;
  std::optional<KeyType> authenticated_key_;
  std::optional<Block> transfer_register_;
};

// Key A of the demo card's sector 1, as the desk program loads it.
constexpr Key kDemoKeyA = {0x1f, 0x8e, 0x2d, 0x7c, 0x6b, 0x5a};
// The demo card's member number and password as the desk program shows them
// (blocks 4 and 5 carry them with blanks and zero padding around).
constexpr std::string_view kDemoMemberNumber = "20240617";
constexpr std::string_view kDemoPassword = "8812";
constexpr Uid kDemoUid = {0x3A, 0x5C, 0x71, 0x9E};

// A member card as issued at the desk: sector 1 keyed with kDemoKeyA (key A,
// key B 000000000000, access bits FF 07 80), block 4 the member number
// "  20240617 " and block 5 the password "8812", each padded with zero bytes.
Card demo_card();

}  // namespace tagsim
