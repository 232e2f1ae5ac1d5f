// SPDX-License-Identifier: MIT
#include "encoding/vicinity_reply.h"

#include <algorithm>

#include "status.h"

namespace tagport::vicinity {

namespace {

// Bit 0 of the card's response flags, reply byte 2.
constexpr std::uint8_t kCardErrorFlag = 0x01;
// A sixteen-slot walk takes three zero bytes as a card's entry only when the entry's last UID byte
// is this value.
constexpr std::uint8_t kUidLastByte = 0xE0;
// A card's entry in an inventory: three zero head bytes, then its data.
constexpr std::size_t kEntryHead = 3;
// An inventory entry's data: DSFID and UID.
constexpr std::size_t kInventoryEntry = 1 + kUidSize;
// Each step of a sixteen-slot walk uses up either one slot byte or one whole entry, so at most
// sixteen entries are copied.
constexpr std::size_t kSlots = 16;

// The card's error code; a card that flags an error without a code must not
// read as success.
std::int16_t card_error(std::span<const std::uint8_t> reply) {
  // The code sits in byte 3. A zero code maps to kErrorWithoutCode, so a flagged error never
  // returns 0.
  if (reply.size() < 4) return status::kReplyTooShort;
  return reply[3] != 0 ? reply[3] : status::kErrorWithoutCode;
}

// Writes `bytes` to the front of `out`, or refuses when they do not fit.
std::int16_t deliver(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out) {
  // On refusal nothing is copied, and `out` keeps what it held.
  if (bytes.size() > out.size()) return status::kReplyTooLong;
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return status::kOk;
}

}  // namespace

// Caller bit 0 adds 0x10 and bit 1 adds 0x20 to the kind's base byte. Addressed with caller flags
// 0x03 gives 0x02 | 0x10 | 0x20 = 0x32, and InventoryWithOption with 0x04 gives 0x46.
std::uint8_t request_flags(FlagsKind kind, std::uint8_t caller_flags) {
  const bool bit0 = (caller_flags & 0x01) != 0;
  const bool bit1 = (caller_flags & 0x02) != 0;
  const bool bit2 = (caller_flags & 0x04) != 0;
  std::uint8_t flags = 0x02;  // high data rate
  switch (kind) {
    case FlagsKind::Inventory: flags = 0x06; break;
    case FlagsKind::InventoryWithOption: flags = bit2 ? 0x46 : 0x06; break;
    case FlagsKind::Addressed: break;
    case FlagsKind::AddressedWithOption: flags = bit2 ? 0x42 : 0x02; break;
    case FlagsKind::TwoBlocks: flags = 0x42; break;
    // Eas returns before the shared step, so only caller bit 0 counts: 0x01 gives 0x12 and 0x02
    // gives 0x02.
    case FlagsKind::Eas: return bit0 ? 0x12 : 0x02;
  }
  if (bit0) flags |= 0x10;
  if (bit1) flags |= 0x20;
  return flags;
}

std::int16_t status_check(std::span<const std::uint8_t> reply) {
  if (reply.empty()) return status::kReplyTooShort;
  // A non-zero reader status byte is returned as the status itself, so statuses 1..255 come
  // straight from the reply.
  if (reply[0] != 0) return reply[0];
  if (reply.size() < 2) return status::kReplyTooShort;
  return reply[1];
}

std::int16_t error_flag_check(std::span<const std::uint8_t> reply) {
  if (const std::int16_t s = status_check(reply); s != status::kOk) return s;
  if (reply.size() < 3) return status::kReplyTooShort;
  return (reply[2] & kCardErrorFlag) != 0 ? card_error(reply) : status::kOk;
}

std::int16_t entry_check(std::span<const std::uint8_t> reply) {
  if (const std::int16_t s = status_check(reply); s != status::kOk) return s;
  if (reply.size() < 3) return status::kReplyTooShort;
  // Unlike error_flag_check, any non-zero flags byte counts as an error here, not just bit 0.
  return reply[2] != 0 ? card_error(reply) : status::kOk;
}

std::int16_t inventory_one_slot(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out) {
  if (const std::int16_t s = entry_check(reply); s != status::kOk) return s;
  // Needs 3 + 9 = 12 bytes. The count byte delivered is 9 and does not count itself.
  if (reply.size() < kEntryHead + kInventoryEntry) return status::kReplyTooShort;
  std::array<std::uint8_t, 1 + kInventoryEntry> found{};
  found[0] = kInventoryEntry;
  std::copy_n(reply.begin() + kEntryHead, kInventoryEntry, found.begin() + 1);
  return deliver(found, out);
}

// One slot a step: a non-zero byte is a slot where no card answered (or
// several did) and is passed over; three zero bytes and a UID that ends in
// 0xE0 are a card's entry; anything else ends the walk.
std::int16_t inventory_sixteen_slots(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out) {
  std::array<std::uint8_t, kInventoryRoom> found{};
  // Starts after the count byte, which counts itself, so one card leaves write at 10.
  std::size_t write = 1;
  std::size_t p = 0;
  for (std::size_t step = 0; step < kSlots; ++step) {
    // A reply that ends before its sixteenth slot may have lost a card.
    if (p >= reply.size()) return status::kReplyTooShort;
    if (reply[p] != 0) {
      ++p;
      continue;
    }
    // A zero byte followed by a non-zero one is passed over a byte at a time, and each skipped
    // byte uses up a step.
    if (p + 1 >= reply.size()) return status::kReplyTooShort;
    if (reply[p + 1] != 0) {
      ++p;
      continue;
    }
    if (p + 2 >= reply.size()) return status::kReplyTooShort;
    if (reply[p + 2] != 0) break;
    // For an entry at p = 0, the UID's last byte is reply[0 + 3 + 9 - 1] = reply[11].
    const std::size_t uid_end = p + kEntryHead + kInventoryEntry - 1;
    if (uid_end >= reply.size()) return status::kReplyTooShort;
    if (reply[uid_end] != kUidLastByte) break;
    std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(p + kEntryHead), kInventoryEntry,
                found.begin() + static_cast<std::ptrdiff_t>(write));
    write += kInventoryEntry;
    p += kEntryHead + kInventoryEntry;
  }
  // No card found gives status 1, and `out` is left untouched.
  if (write == 1) return kNoCardFound;
  found[0] = static_cast<std::uint8_t>(write);
  return deliver(std::span(found).first(write), out);
}

std::int16_t inventory_read_one_slot(std::span<const std::uint8_t> reply, std::size_t entry_length,
                                     std::span<std::uint8_t> out) {
  if (const std::int16_t s = entry_check(reply); s != status::kOk) return s;
  if (reply.size() < kEntryHead + entry_length) return status::kReplyTooShort;
  // Its length travels in one byte.
  std::array<std::uint8_t, 256> found{};
  if (1 + entry_length > found.size()) return status::kReplyTooLong;
  // Unlike the inventory count, this length byte does not count itself.
  found[0] = static_cast<std::uint8_t>(entry_length);
  std::copy_n(reply.begin() + kEntryHead, entry_length, found.begin() + 1);
  return deliver(std::span(found).first(1 + entry_length), out);
}

std::int16_t inventory_read_sixteen_slots(std::span<const std::uint8_t> reply, std::size_t entry_length,
                                          std::span<std::uint8_t> out) {
  std::array<std::uint8_t, 256> found{};
  std::size_t total = 0;
  std::size_t p = 0;
  for (std::size_t step = 0; step < kSlots; ++step) {
    // A reply that ends before its sixteenth slot may have lost a card.
    if (p >= reply.size()) return status::kReplyTooShort;
    // Any non-zero head byte makes the position a slot byte. Unlike inventory_sixteen_slots, no
    // UID byte is checked and the walk never ends early.
    bool entry = true;
    for (std::size_t i = 0; i < kEntryHead && entry; ++i) {
      if (p + i >= reply.size()) return status::kReplyTooShort;
      entry = reply[p + i] == 0;
    }
    if (!entry) {
      ++p;
      continue;
    }
    if (p + kEntryHead + entry_length > reply.size()) return status::kReplyTooShort;
    // Their total length travels in one byte (a reply of 255 bytes never
    // holds more).
    if (1 + total + entry_length > found.size()) return status::kReplyTooLong;
    std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(p + kEntryHead), entry_length,
                found.begin() + static_cast<std::ptrdiff_t>(1 + total));
    total += entry_length;
    p += kEntryHead + entry_length;
  }
  // The count excludes itself: two 10-byte entries give total 20, and 21 bytes are delivered. With
  // no entry found the status is still 0, and out receives the single byte 0.
  found[0] = static_cast<std::uint8_t>(total);
  return deliver(std::span(found).first(1 + total), out);
}

std::size_t system_information_length(std::uint8_t information_flags) {
  std::size_t length = 1 + kUidSize;
  // Counts the set bits among the low four. Flags 0x0B has three, giving 1 + 8 + 3 = 12.
  for (int bit = 0; bit < 4; ++bit) {
    if ((information_flags & (1u << bit)) != 0) ++length;
  }
  return length;
}

std::int16_t system_information(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out) {
  if (const std::int16_t s = status_check(reply); s != status::kOk) return s;
  if (reply.size() < 3) return status::kReplyTooShort;
  // In this reply byte 2 is the information flags byte, and it is copied along as the first byte
  // of the information.
  const std::size_t length = system_information_length(reply[2] & 0x0F);
  if (reply.size() < 2 + length) return status::kReplyTooShort;
  std::array<std::uint8_t, kSystemInformationRoom> information{};
  information[0] = static_cast<std::uint8_t>(length);
  std::copy_n(reply.begin() + 2, length, information.begin() + 1);
  return deliver(std::span(information).first(1 + length), out);
}

std::int16_t data_after_head(std::span<const std::uint8_t> reply, std::size_t expected, std::span<std::uint8_t> out) {
  if (const std::int16_t s = status_check(reply); s != status::kOk) return s;
  // status_check returns 0 only after reading both status bytes, so the size is at least 2 and
  // this subtraction cannot wrap.
  const std::size_t length = reply.size() - 2;
  if (length < expected) return status::kReplyTooShort;
  // The data must be exactly `expected` bytes: with expected 8 the reply is 10 bytes and out[0]
  // becomes 8.
  if (length > expected || 1 + length > out.size()) return status::kReplyTooLong;
  out[0] = static_cast<std::uint8_t>(length);
  std::copy(reply.begin() + 2, reply.end(), out.begin() + 1);
  return status::kOk;
}

std::int16_t eas_sequence(std::span<const std::uint8_t> reply, std::span<std::uint8_t> out) {
  if (const std::int16_t s = entry_check(reply); s != status::kOk) return s;
  if (reply.size() < kEntryHead + kEasSequenceSize) return status::kReplyTooShort;
  // No length byte: the 32 bytes go to out as they are.
  return deliver(reply.subspan(kEntryHead, kEasSequenceSize), out);
}

std::int16_t compare_read_back(std::span<const std::uint8_t> read_back, std::span<const std::uint8_t, 4> written) {
  if (read_back.empty()) return status::kReplyTooShort;
  // The count byte of data_after_head's layout. The last block is bytes count - 3 to count, so
  // count 4 gives bytes 1 to 4, and count < size keeps byte count inside.
  const std::size_t count = read_back[0];
  if (count < kBlockSize || count >= read_back.size()) return status::kReplyTooShort;
  const auto last = read_back.subspan(count + 1 - kBlockSize, kBlockSize);
  return std::equal(last.begin(), last.end(), written.begin()) ? status::kOk : status::kBlockDiffers;
}

}  // namespace tagport::vicinity
