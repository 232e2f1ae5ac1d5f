// SPDX-License-Identifier: MIT
// The firmware's side of the other tag families, and the tags themselves.
#include "tagsim/tags_family.h"

#include <algorithm>

#include "answers.h"
#include "tagsim/fault_setting.h"

namespace tagsim {

namespace {

// The reader's own copy of its command codes.
constexpr std::uint8_t kTransparentTransmit = 0x64;  // AT88RF020 tag commands ride on it
constexpr std::uint8_t kSrixPoll = 0x67;
constexpr std::uint8_t kSrixCommand = 0x68;  // the tag command first
// AT080 cards answer every code from 0x70 to 0x7E; these are the ones they know.
constexpr std::uint8_t kAt080First = 0x70;
// Codes 0x71 and 0x72 lie inside this range but have no row in the AT080 table.
constexpr std::uint8_t kAt080Last = 0x7E;
constexpr std::uint8_t kAt080Request = 0x70;
constexpr std::uint8_t kAt080Authenticate = 0x73;
constexpr std::uint8_t kAt080Read = 0x74;
constexpr std::uint8_t kAt080Write = 0x75;
constexpr std::uint8_t kAt080WriteValue = 0x76;
constexpr std::uint8_t kAt080ReadValue = 0x77;
constexpr std::uint8_t kAt080Decrement = 0x78;
constexpr std::uint8_t kAt080Increment = 0x79;
constexpr std::uint8_t kAt080CommonDecrement = 0x7A;
constexpr std::uint8_t kAt080Commit = 0x7B;
constexpr std::uint8_t kAt080Halt = 0x7C;
constexpr std::uint8_t kAt080WriteKey = 0x7D;
constexpr std::uint8_t kAt080WriteAfi = 0x7E;

// AT88RF020 operations: the low four bits of a tag command's first byte.
constexpr std::uint8_t kAt88Read = 0x4;
constexpr std::uint8_t kAt88Write = 0x3;
constexpr std::uint8_t kAt88Lock = 0x2;
constexpr std::uint8_t kAt88Check = 0x6;
constexpr std::uint8_t kAt88Deselect = 0xA;
constexpr std::uint8_t kAt88Count = 0xE;
// The 10 bytes are the identifier/operation byte, a page byte and 8 data bytes.
constexpr std::size_t kTagCommandLength = 10;
constexpr std::size_t kAt88Pages = 32;
constexpr std::size_t kPageSize = 8;
// With the long-reply fault, the data of an OK answer is padded with 0xEE to 21 bytes, or cut down
// to 21.
constexpr std::size_t kLongTagReply = 21;
// The wrong-echo fault XORs the echoed byte with this, which flips its top bit.
constexpr std::uint8_t kEchoFlip = 0x80;

// SRIX4K tag commands, the first byte after 0x68.
constexpr std::uint8_t kSrixSelect = 0x0E;
constexpr std::uint8_t kSrixCompletion = 0x0F;
constexpr std::uint8_t kSrixResetToInventory = 0x0C;
constexpr std::uint8_t kSrixReadBlock = 0x08;
constexpr std::uint8_t kSrixWriteBlock = 0x09;
constexpr std::uint8_t kSrixGetUid = 0x0B;
// Read and write treat block 255 as the system block, kept apart from `blocks`; reading it is
// allowed and writing it is refused.
constexpr std::uint8_t kSrixSystemBlock = 255;
// Blocks 0 to 4 are counters: a write may lower or keep their value but never raise it.
constexpr std::size_t kSrixCounterBlocks = 5;

// An AT080 value: [a, b, ...] names word b (0..3) of block a (1..15), kept
// as 4 bytes least significant first. Empty for a payload that is not
// `size` bytes or names no value.
struct At080ValueWord {
  // This pair is the key of the card's pending map, so changes waiting for a commit are found by
  // it.
  std::pair<std::uint8_t, std::uint8_t> where;  // (block, word), as pending values are kept
  // The span views the card's own block, so writing through it changes the card at once.
  std::span<std::uint8_t, 4> bytes;
};

// The size is checked first, which also makes payload[0] and payload[1] readable for the sizes 2
// and 6 used here. Block 0 holds the serial and is refused. [3, 2, ...] gives bytes 8 to 11 of
// block 3.
std::optional<At080ValueWord> at080_value_word(At080Card& card, std::span<const std::uint8_t> payload,
                                               std::size_t size) {
  if (payload.size() != size || payload[0] == 0 || payload[0] >= card.blocks.size() || payload[1] > 3) {
    return std::nullopt;
  }
  auto& block = card.blocks[payload[0]];
  return At080ValueWord{{payload[0], payload[1]}, std::span(block).subspan(4u * payload[1]).first<4>()};
}

}  // namespace

// Identifier 3 makes the first command byte 0x3N. Each of the 32 pages is filled with its own
// number, so page 5 is eight 0x05 bytes.
At88rf020Tag demo_at88rf020() {
  At88rf020Tag tag;
  tag.identifier = 3;
  for (std::size_t page = 0; page < kAt88Pages; ++page) {
    std::fill_n(tag.memory.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize,
                static_cast<std::uint8_t>(page));
  }
  tag.check_bytes = {'T', 'A', 'G', 'S', 'I', 'M', '0', '1'};
  return tag;
}

// Block n starts as n, 0, 0, 0, except counter blocks 0 and 1, which start at 0xFFFFFFFF. The chip
// id 0x5A is also the system block's last byte.
Srix4kTag demo_srix4k() {
  Srix4kTag tag;
  tag.uid = {0x01, 0x23, 0x45, 0x67, 0x89, 0x1A, 0x02, 0xD0};
  tag.chip_id = 0x5A;
  for (std::size_t block = 0; block < tag.blocks.size(); ++block) {
    tag.blocks[block] = {static_cast<std::uint8_t>(block), 0, 0, 0};
  }
  tag.blocks[0] = tag.blocks[1] = {0xFF, 0xFF, 0xFF, 0xFF};  // count-down counters start full
  tag.system_block = {0xFF, 0xFF, 0xFF, 0x5A};
  return tag;
}

// Every key is all 0xFF, so authenticating with eight 0xFF bytes succeeds against any key number.
At080Card demo_at080() {
  At080Card card;
  card.serial = {0x80, 0x08, 0x00, 0x01};
  std::copy(card.serial.begin(), card.serial.end(), card.blocks[0].begin());
  for (auto& key : card.keys) key.fill(0xFF);
  return card;
}

TagsFamily::TagsFamily(std::mutex& lock) : Family(lock) {}

// The AT080 range is tested before the table; it does not overlap 0x64, 0x67 or 0x68. AT080
// answers always pass through finish, while the table's handlers call finish only on their own
// paths.
std::optional<Response> TagsFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<TagsFamily> kCommands[] = {
      {kTransparentTransmit, &TagsFamily::at88rf020_transmit},
      {kSrixPoll, &TagsFamily::srix4k_poll},
      {kSrixCommand, &TagsFamily::srix4k_command},
  };
  // The AT080 card's codes go through its own table.
  if (command >= kAt080First && command <= kAt080Last) return finish(at080_command(command, payload));
  return dispatch(*this, kCommands, command, payload);
}

// A count is the shots left: 0 is off, n fires n more times, and a negative count (set_fault with
// no count gives -1) fires every time without counting down.
bool TagsFamily::take(TagFault fault) {
  int& count = fault_counts_[static_cast<std::size_t>(fault)];
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

Response TagsFamily::finish(Response response) {
  // The && short-circuits, so a long-reply shot is used only by an OK response.
  if (response.status == status::kOk && take(TagFault::LongReply)) response.data.resize(kLongTagReply, 0xEE);
  return response;
}

// The transparent transmit belongs to type B cards unless an AT88RF020 tag
// is here and the payload has the shape of a tag command: header bytes,
// its length 10, the tag command.
std::optional<Response> TagsFamily::at88rf020_transmit(std::span<const std::uint8_t> payload) {
  // Only the length (14) and byte 3 (10) are checked; header bytes 0 to 2 are not looked at.
  if (!at88rf020_ || payload.size() != 4 + kTagCommandLength || payload[3] != kTagCommandLength) {
    return std::nullopt;
  }
  return finish(at88rf020_command(payload.subspan(4)));
}

// [identifier * 16 + operation, page, 8 data bytes] -> reply [3 reader
// bytes, n, n answer bytes: command echo, page echo or status, data].
Response TagsFamily::at88rf020_command(std::span<const std::uint8_t> command) {
  At88rf020Tag& tag = *at88rf020_;
  // A deselected tag, or one addressed by another identifier in the high nibble, gets a plain
  // no-card status without the reader wrapping, so the echo and count faults do not apply. Only
  // field_reset clears deselected.
  if (tag.deselected || (command[0] >> 4) != tag.identifier) return answer(status::kNoCard);
  const std::uint8_t page = command[1];
  const auto data = command.subspan(2);
  // Write, lock, deselect and count report kChecked once a check has passed, and kDone before
  // that.
  auto flags = [&tag] { return tag.checked ? at88_status::kChecked : at88_status::kDone; };
  std::vector<std::uint8_t> tag_answer = {command[0]};
  switch (command[0] & 0x0F) {
    case kAt88Read:
      // A bad page on read reports kBadPage alone, without the checked/done flags that write adds.
      if (page >= kAt88Pages) {
        tag_answer.push_back(at88_status::kBadPage);
        break;
      }
      tag_answer.push_back(page);
      // Page 31 reads bytes 248 to 255.
      tag_answer.insert(tag_answer.end(), tag.memory.begin() + page * kPageSize,
                        tag.memory.begin() + (page + 1) * kPageSize);
      break;
    case kAt88Write:
      if (page >= kAt88Pages) {
        tag_answer.push_back(flags() | at88_status::kBadPage);
      } else if ((tag.locked_pages >> page & 1u) != 0) {
        tag_answer.push_back(flags() | at88_status::kLocked);
      } else {
        // The fixed command length makes data exactly 8 bytes, one page.
        std::copy(data.begin(), data.end(), tag.memory.begin() + page * kPageSize);
        tag_answer.push_back(flags());
      }
      break;
    case kAt88Lock:  // the last four bytes are lock bits, page 0 in bit 0 of the first
      if (!tag.checked) {
        tag_answer.push_back(at88_status::kNotChecked);
      } else {
        // Bytes 6 to 9 are read least significant first, so 01 00 00 80 locks pages 0 and 31.
        // OR-ing means locks only add up; this command never unlocks.
        tag.locked_pages |= low_first(command.subspan(6, 4));
        tag_answer.push_back(flags());
      }
      break;
    case kAt88Check:
      // A failed check clears checked even after an earlier success, so lock is refused again.
      tag.checked = std::equal(data.begin(), data.end(), tag.check_bytes.begin());
      tag_answer.push_back(tag.checked ? at88_status::kChecked : at88_status::kNotChecked);
      break;
    case kAt88Deselect:
      tag.deselected = true;
      tag_answer.push_back(flags());
      break;
    case kAt88Count:  // the last six bytes
      ++tag.counted;
      // Copies last_count.size() bytes starting at byte 4, the command's last six.
      std::copy_n(command.begin() + 4, tag.last_count.size(), tag.last_count.begin());
      tag_answer.push_back(flags());
      break;
    default: tag_answer.push_back(flags() | at88_status::kUnknownOperation); break;
  }
  return at88rf020_reply(std::move(tag_answer));
}

// The reader's reply around the tag's answer: three bytes of its own, the
// answer's length, the answer; the tag faults bend the echo and the length.
Response TagsFamily::at88rf020_reply(std::vector<std::uint8_t> tag_answer) {
  // Faults are applied in order: echo first, then the length. Because of the else-if, with both
  // count faults armed only Count17 fires and Count1 keeps its shots.
  if (take(TagFault::WrongEcho)) tag_answer[0] ^= kEchoFlip;
  std::uint8_t count = static_cast<std::uint8_t>(tag_answer.size());
  if (take(TagFault::Count17)) {
    count = 17;
    // A 10-byte read answer becomes 16 bytes while the length byte says 17.
    tag_answer.resize(16, 0xEE);  // the room holds 16; the length byte claims one more
  } else if (take(TagFault::Count1)) {
    count = 1;
  }
  // The reader's three own bytes are always zero.
  std::vector<std::uint8_t> reply = {0x00, 0x00, 0x00, count};
  reply.insert(reply.end(), tag_answer.begin(), tag_answer.end());
  return answer_data(std::move(reply));
}

// The poll answers the chip id and puts the tag in inventory.
std::optional<Response> TagsFamily::srix4k_poll(std::span<const std::uint8_t> payload) {
  // Poll moves a Ready, Inventory or even Selected tag to Inventory. A deactivated tag stays
  // silent until field_reset makes it Ready.
  if (!payload.empty()) return answer(status::kBadArgument);
  if (!srix4k_ || srix4k_->state == Srix4kTag::State::Deactivated) return answer(status::kNoCard);
  srix4k_->state = Srix4kTag::State::Inventory;
  return finish(answer_data({srix4k_->chip_id}));
}

// [tag command, ...]: every tag command but select needs a selected tag.
std::optional<Response> TagsFamily::srix4k_command(std::span<const std::uint8_t> payload) {
  if (payload.empty()) return answer(status::kBadArgument);
  if (!srix4k_ || srix4k_->state == Srix4kTag::State::Deactivated) return answer(status::kNoCard);
  // Status errors also pass through finish, but finish pads only OK answers.
  return finish(srix4k_tag_command(*srix4k_, payload));
}

Response TagsFamily::srix4k_tag_command(Srix4kTag& tag, std::span<const std::uint8_t> payload) {
  const bool selected = tag.state == Srix4kTag::State::Selected;
  // When only one byte is sent, the block is 0; every command that uses it has already checked the
  // length.
  const std::uint8_t block = payload.size() > 1 ? payload[1] : 0;
  switch (payload[0]) {
    case kSrixSelect:
      if (payload.size() != 2) return answer(status::kBadArgument);
      // Select works from Ready or Inventory without a poll. A wrong chip id drops a selected tag
      // back to Inventory.
      if (payload[1] != tag.chip_id) {
        if (selected) tag.state = Srix4kTag::State::Inventory;
        return answer(status::kNoCard);
      }
      tag.state = Srix4kTag::State::Selected;
      // The wrong-echo fault inverts all bits of the echoed chip id, unlike AT080 echoes, which
      // flip only the top bit.
      return answer_data({take(TagFault::WrongEcho) ? static_cast<std::uint8_t>(tag.chip_id ^ 0xFF) : tag.chip_id});
    case kSrixCompletion:
    case kSrixResetToInventory:
      if (payload.size() != 1) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      // Completion deactivates the tag, and only field_reset brings it back; reset-to-inventory
      // keeps it answering polls and selects.
      tag.state = payload[0] == kSrixCompletion ? Srix4kTag::State::Deactivated : Srix4kTag::State::Inventory;
      return answer(status::kOk);
    case kSrixReadBlock:
      if (payload.size() != 2) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      if (block == kSrixSystemBlock) return answer_data({tag.system_block.begin(), tag.system_block.end()});
      if (block >= tag.blocks.size()) return answer(status::kBadArgument);
      return answer_data({tag.blocks[block].begin(), tag.blocks[block].end()});
    case kSrixWriteBlock: {  // the first five blocks only count down
      if (payload.size() != 6) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      if (block == kSrixSystemBlock) return answer(status::kAccessDenied);
      if (block >= tag.blocks.size()) return answer(status::kBadArgument);
      const auto data = payload.subspan(2, 4);
      // Values are little-endian. With block 0 at 0x000000FF, writing FE 00 00 00 is allowed and
      // equal values pass, but 00 01 00 00 (0x100) is refused.
      if (block < kSrixCounterBlocks && low_first(data) > low_first(tag.blocks[block])) {
        return answer(status::kAccessDenied);
      }
      std::copy(data.begin(), data.end(), tag.blocks[block].begin());
      return answer(status::kOk);
    }
    case kSrixGetUid:
      if (payload.size() != 1) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      return answer_data({tag.uid.begin(), tag.uid.end()});
    default: return answer(status::kBadArgument);
  }
}

// No card: status 1. Everything but the request needs a card that answered
// one and was not halted since; a code of the card's range that it does not
// know is refused.
Response TagsFamily::at080_command(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<TagsFamily> kAt080Commands[] = {
      {kAt080Authenticate, &TagsFamily::at080_authenticate},
      {kAt080Read, &TagsFamily::at080_read},
      {kAt080Write, &TagsFamily::at080_write},
      {kAt080WriteValue, &TagsFamily::at080_write_value},
      {kAt080ReadValue, &TagsFamily::at080_read_value},
      {kAt080Decrement, &TagsFamily::at080_decrement},
      {kAt080Increment, &TagsFamily::at080_increment},
      {kAt080CommonDecrement, &TagsFamily::at080_common_decrement},
      {kAt080Commit, &TagsFamily::at080_commit},
      {kAt080Halt, &TagsFamily::at080_halt},
      {kAt080WriteKey, &TagsFamily::at080_write_key},
      {kAt080WriteAfi, &TagsFamily::at080_write_afi},
  };
  // Checks run in order: no card, then request (allowed even on a halted card), then the active
  // flag. Authentication is checked per command; read, read-value and common-decrement never check
  // it.
  if (!at080_) return answer(status::kNoCard);
  if (command == kAt080Request) return at080_request(payload);
  if (!at080_->active) return answer(status::kNoCard);
  return dispatch(*this, kAt080Commands, command, payload).value_or(answer(status::kUnknownCommand));
}

// The card answers `command`'s code (or, with the wrong-echo fault, another).
Response TagsFamily::at080_echo(std::uint8_t command) {
  // With the fault, 0x75 is echoed as 0xF5.
  return answer_data({take(TagFault::WrongEcho) ? static_cast<std::uint8_t>(command ^ kEchoFlip) : command});
}

Response TagsFamily::at080_request(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  if (!payload.empty()) return answer(status::kBadArgument);
  // A request drops authentication and any uncommitted changes, so a second request in a session
  // loses pending increments.
  card.active = true;
  card.authenticated = false;
  card.pending.clear();
  return answer_data({card.serial.begin(), card.serial.end()});
}

// [value low, high, key number, 8 key bytes]
std::optional<Response> TagsFamily::at080_authenticate(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  // A failed attempt clears an earlier authentication; the area is only set on success.
  if (payload.size() != 11 || payload[2] >= card.keys.size()) return answer(status::kBadArgument);
  const auto key = payload.subspan(3, 8);
  card.authenticated = std::equal(key.begin(), key.end(), card.keys[payload[2]].begin());
  if (!card.authenticated) return answer(status::kAuthFailed);
  // Little-endian: bytes 0x34, 0x12 give area 0x1234.
  card.area = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
  return at080_echo(kAt080Authenticate);
}

std::optional<Response> TagsFamily::at080_read(std::span<const std::uint8_t> payload) {
  const At080Card& card = *at080_;
  // Any block, block 0 included, can be read without authentication.
  if (payload.size() != 1 || payload[0] >= card.blocks.size()) return answer(status::kBadArgument);
  return answer_data({card.blocks[payload[0]].begin(), card.blocks[payload[0]].end()});
}

std::optional<Response> TagsFamily::at080_write(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  // The payload is a block number plus 16 bytes. Block 0 is refused only after the authentication
  // check, so an unauthenticated write to it reports kNotAuthenticated.
  if (payload.size() != 17 || payload[0] >= card.blocks.size()) return answer(status::kBadArgument);
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  if (payload[0] == 0) return answer(status::kAccessDenied);
  std::copy(payload.begin() + 1, payload.end(), card.blocks[payload[0]].begin());
  return at080_echo(kAt080Write);
}

// The waiting increments and decrements are written.
std::optional<Response> TagsFamily::at080_commit(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  if (!payload.empty()) return answer(status::kBadArgument);
  // Each pending (block, word) value is stored as 4 bytes least significant first at byte 4 * word
  // of its block.
  for (const auto& [where, value] : card.pending) {
    const auto bytes = low_first_bytes(value);
    std::copy(bytes.begin(), bytes.end(), card.blocks[where.first].begin() + 4 * where.second);
  }
  card.pending.clear();
  return at080_echo(kAt080Commit);
}

std::optional<Response> TagsFamily::at080_halt(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  if (!payload.empty()) return answer(status::kBadArgument);
  card.active = false;
  card.authenticated = false;
  card.pending.clear();
  return at080_echo(kAt080Halt);
}

// [bits 0-1 key number, bit 7 second half; 4 bytes]
std::optional<Response> TagsFamily::at080_write_key(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  // Only bits 0, 1 and 7 may be set: 0x81 writes bytes 4 to 7 of key 1, so changing a whole key
  // takes two writes.
  if (payload.size() != 5 || (payload[0] & 0x7C) != 0) return answer(status::kBadArgument);
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  auto& key = card.keys[payload[0] & 0x03];
  std::copy(payload.begin() + 1, payload.end(), key.begin() + ((payload[0] & 0x80) != 0 ? 4 : 0));
  return at080_echo(kAt080WriteKey);
}

// [value low, high, two option bytes]
std::optional<Response> TagsFamily::at080_write_afi(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  if (payload.size() != 4) return answer(status::kBadArgument);
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  // Bytes 0x34, 0x12 give afi 0x1234.
  card.afi = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
  card.afi_options = {payload[2], payload[3]};
  return at080_echo(kAt080WriteAfi);
}

std::optional<Response> TagsFamily::at080_read_value(std::span<const std::uint8_t> payload) {
  // Returns the stored bytes, not a pending value, and needs no authentication.
  const auto value = at080_value_word(*at080_, payload, 2);
  if (!value) return answer(status::kBadArgument);
  return answer_data({value->bytes.begin(), value->bytes.end()});
}

// At once and without a key; the new value comes back.
std::optional<Response> TagsFamily::at080_common_decrement(std::span<const std::uint8_t> payload) {
  // Writes the stored word directly and leaves any pending entry for it alone, so a later commit
  // overwrites the decremented value with the pending one.
  const auto value = at080_value_word(*at080_, payload, 6);
  if (!value) return answer(status::kBadArgument);
  const std::uint32_t stored = low_first(value->bytes);
  const std::uint32_t operand = low_first(payload.subspan(2, 4));
  // Stored 10 with operand 11 is refused; operand 10 leaves 0.
  if (operand > stored) return answer(status::kAccessDenied);
  const auto bytes = low_first_bytes(stored - operand);
  std::copy(bytes.begin(), bytes.end(), value->bytes.begin());
  return answer_data({bytes.begin(), bytes.end()});
}

std::optional<Response> TagsFamily::at080_write_value(std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  const auto value = at080_value_word(card, payload, 6);
  if (!value) return answer(status::kBadArgument);
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  std::copy(payload.begin() + 2, payload.end(), value->bytes.begin());
  // Dropping the waiting change keeps a later commit from overwriting the value just written.
  card.pending.erase(value->where);
  return at080_echo(kAt080WriteValue);
}

std::optional<Response> TagsFamily::at080_decrement(std::span<const std::uint8_t> payload) {
  return at080_change(kAt080Decrement, payload);
}

std::optional<Response> TagsFamily::at080_increment(std::span<const std::uint8_t> payload) {
  return at080_change(kAt080Increment, payload);
}

// An increment or decrement waits for the commit, on top of what waits
// already; below 0 or past 0xFFFFFFFF it is refused.
Response TagsFamily::at080_change(std::uint8_t command, std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  const auto value = at080_value_word(card, payload, 6);
  if (!value) return answer(status::kBadArgument);
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  const std::uint32_t operand = low_first(payload.subspan(2, 4));
  const auto pending = card.pending.find(value->where);
  // Changes stack on what is pending: stored 100, increment 5, then decrement 20 leaves 85 pending
  // while the block still reads 100 until commit.
  const std::uint32_t base = pending == card.pending.end() ? low_first(value->bytes) : pending->second;
  if (command == kAt080Decrement) {
    if (operand > base) return answer(status::kAccessDenied);
    card.pending[value->where] = base - operand;
  } else {
    // Written as a subtraction so the test itself cannot wrap: base 0xFFFFFFF0 allows an operand
    // of at most 15.
    if (operand > UINT32_MAX - base) return answer(status::kAccessDenied);
    card.pending[value->where] = base + operand;
  }
  return at080_echo(command);
}

// Only session state is reset: memories, lock bits, counters, keys and fault counts stay. The
// SRIX4K tag returns to Ready even from Deactivated.
void TagsFamily::field_reset() {
  if (at88rf020_) at88rf020_->checked = at88rf020_->deselected = false;
  if (srix4k_) srix4k_->state = Srix4kTag::State::Ready;
  if (at080_) {
    at080_->active = at080_->authenticated = false;
    at080_->pending.clear();
  }
}

void TagsFamily::put_at88rf020(const At88rf020Tag& tag) {
  // lock_ is the mutex handed to Family; the stored tag replaces any earlier one along with all
  // its session flags.
  std::lock_guard lock(lock_);
  at88rf020_ = tag;
}

void TagsFamily::put_srix4k(const Srix4kTag& tag) {
  std::lock_guard lock(lock_);
  srix4k_ = tag;
}

void TagsFamily::put_at080(const At080Card& card) {
  std::lock_guard lock(lock_);
  at080_ = card;
}

// Removes all three tags; commands then answer no card, or fall through for the transparent
// transmit.
void TagsFamily::clear() {
  std::lock_guard lock(lock_);
  at88rf020_.reset();
  srix4k_.reset();
  at080_.reset();
}

// Returns a copy taken under the lock, so the caller sees one consistent state.
std::optional<At88rf020Tag> TagsFamily::at88rf020() const {
  std::lock_guard lock(lock_);
  return at88rf020_;
}

std::optional<Srix4kTag> TagsFamily::srix4k() const {
  std::lock_guard lock(lock_);
  return srix4k_;
}

std::optional<At080Card> TagsFamily::at080() const {
  std::lock_guard lock(lock_);
  return at080_;
}

// An unparsable setting or an unknown name returns false and changes nothing. No count stores -1
// (every time), and a count of 0 turns the fault off.
bool TagsFamily::set_fault(std::string_view setting) {
  static constexpr std::array<std::pair<std::string_view, TagFault>, 4> kNames = {{
      {"tag-wrong-echo", TagFault::WrongEcho},
      {"tag-long-reply", TagFault::LongReply},
      {"tag-count-17", TagFault::Count17},
      {"tag-count-1", TagFault::Count1},
  }};
  const auto parsed = parse_fault_setting(setting);
  if (!parsed) return false;
  for (const auto& [name, fault] : kNames) {
    if (name == parsed->name) {
      std::lock_guard lock(lock_);
      // The fault's enum value indexes fault_counts_.
      fault_counts_[static_cast<std::size_t>(fault)] = parsed->count.value_or(-1);
      return true;
    }
  }
  return false;
}

void TagsFamily::clear_faults() {
  std::lock_guard lock(lock_);
  // Turns every tag fault off at once.
  fault_counts_.fill(0);
}

}  // namespace tagsim
