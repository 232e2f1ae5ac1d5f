// SPDX-License-Identifier: MIT
// ISO 15693 requests and replies as the reader frames them: the request
// flags byte built from a caller's flags, the three checks of a reply's head
// and the unpacking of inventories, system information and block lists.
// Pure functions over a reply and its length: nothing here reads past the
// reply, and the caller's area is written only when the status is 0.
//
// A reply's head: byte 0 and byte 1 are the reader's status bytes, byte 2 the
// card's response flags (bit 0: error), byte 3 the card's error code when
// that bit is set. The commands checked by status only put their data from
// byte 2 on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport::vicinity {

// What a command's request flags byte is made of.
enum class FlagsKind {
  Inventory,            // inventory: AFI present, one slot
  InventoryWithOption,  // inventory read: AFI present, one slot, option
  Addressed,            // select flag, address flag
  AddressedWithOption,  // select flag, address flag, option
  TwoBlocks,            // as AddressedWithOption, the option always set
  Eas,                  // select flag only
};

// The flags byte sent for the caller's flags (only their low three bits count).
std::uint8_t request_flags(FlagsKind kind, std::uint8_t caller_flags);

// Caller bit 1: the command is addressed and carries the caller's UID
// (otherwise eight zero bytes); for an inventory it asks for one slot.
constexpr bool addressed(std::uint8_t caller_flags) { return (caller_flags & 0x02) != 0; }
// Caller bit 2: the option flag.
constexpr bool with_option(std::uint8_t caller_flags) { return (caller_flags & 0x04) != 0; }

constexpr std::size_t kUidSize = 8;
constexpr std::size_t kBlockSize = 4;
// A sixteen-slot inventory finds at most one card per slot: a count byte and
// a DSFID and UID for each.
constexpr std::size_t kInventoryRoom = 1 + 16 * (1 + kUidSize);
// The system information: a length byte, the information flags, the UID and
// up to four optional bytes.
constexpr std::size_t kSystemInformationRoom = 1 + 1 + kUidSize + 4;
constexpr std::size_t kEasSequenceSize = 32;
// rf_inventory in sixteen-slot mode when no card answered.
constexpr std::int16_t kNoCardFound = 1;

// Status check: byte 0, else byte 1, else 0.
std::int16_t status_check(std::span<const std::uint8_t> reply);
// Status check, then the card's error code when its error flag is set.
std::int16_t error_flag_check(std::span<const std::uint8_t> reply);
// Status check, then the card's error code when its flags byte is not 0;
// 0 means the reply is a good entry.
std::int16_t entry_check(std::span<const std::uint8_t> reply);

// rf_inventory: out (kInventoryRoom bytes) receives a count byte and a DSFID
// and UID per card. One slot: the count is 9, the bytes after it. Sixteen
// slots: it counts itself (10 for one card, 145 for sixteen: the whole room).
// A sixteen-slot reply holds all sixteen slots (one byte for a slot without a
// card, twelve for a card's entry); one that ends before the walk is done is
// refused, as it may have lost a card. (The walk itself ends early at an
// entry that is not a card's; what follows is not looked at.)
std::int16_t inventory_one_slot(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out);
std::int16_t inventory_sixteen_slots(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out);

// rf_inventory_read: entries of `entry_length` bytes; out receives their
// total length (one byte) and the entries.
std::int16_t inventory_read_one_slot(std::span<const std::uint8_t> reply, std::size_t entry_length,
                                     std::span<std::uint8_t> out);
std::int16_t inventory_read_sixteen_slots(std::span<const std::uint8_t> reply, std::size_t entry_length,
                                          std::span<std::uint8_t> out);

// The length of the system information for these information flags: the
// flags byte and the UID, and one byte for each of DSFID, AFI, memory size
// and IC reference that the flags announce.
std::size_t system_information_length(std::uint8_t information_flags);
// rf_get_sysinfo: out receives that length, then the information.
std::int16_t system_information(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out);

// rf_read_mulblock, rf_get_mulblock_security: out receives L-2 and the reply
// from byte 2 on, which must be the `expected` bytes the request asked for
// (fewer: TAGPORT_E_REPLY_TOO_SHORT, more: TAGPORT_E_REPLY_TOO_LONG).
std::int16_t data_after_head(std::span<const std::uint8_t> reply, std::size_t expected, std::span<std::uint8_t> out);

// rf_alarm_EAS: out (32 bytes) receives the EAS sequence, reply bytes 3 to
// 34; bytes after them are not looked at.
std::int16_t eas_sequence(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out);

// rf_write_single_block: whether the last four bytes a one-block read
// delivered (its area as data_after_head left it) are the data written.
std::int16_t compare_read_back(std::span<const std::uint8_t> read_back, std::span<const std::uint8_t, 4> written);

}  // namespace tagport::vicinity
