// SPDX-License-Identifier: MIT
// Value blocks, the short value of block 4, the sector trailer and the
// one-call block operations. The reader runs the card's value commands; the
// one-call operations are built from the single-exchange card functions,
// each step's failure ending the call with that step's status.
#include <array>
#include <cstdint>
#include <cstring>

#include "card_layout.h"
#include "commands/command.h"
#include "encoding/hex_text.h"
#include "exports/authentication_mode.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// Each row gives the reader command code, the payload length and the reply rule. The value
// commands carry the block number and a four-byte amount (5 bytes). Restore and transfer carry
// only the block number (1 byte).
constexpr Command kIncrement{0x48, 5, kDiscarded, "rf_increment"};
constexpr Command kDecrement{0x49, 5, kDiscarded, "rf_decrement"};
constexpr Command kRestore{0x4A, 1, kDiscarded, "rf_restore"};
constexpr Command kTransfer{0x4B, 1, kDiscarded, "rf_transfer"};
constexpr Command kDecrementTransfer{0x57, 5, kDiscarded, "rf_decrement_transfer"};

// The short value lives in block 4. rf_readval_ml, rf_initval_ml and rf_decrement_ml all read or
// write this one block.
constexpr std::uint8_t kShortValueBlock = 4;
// The short-value decrement names the valid slot by these block fields.
constexpr std::uint8_t kSlotZeroField = 4;
constexpr std::uint8_t kSlotOneField = 5;
// rf_initval and rf_HL_initval refuse this value with kValueFormat before any exchange, and
// increment_overflows refuses any sum that reaches it.
constexpr std::uint32_t kNeverStored = 0xFFFFFFFF;

using layout::Block;

// The payload is the block byte, then the amount low byte first. For example, block 5 with amount
// 0x0102 gives [05 02 01 00 00]. run's status is returned unchanged.
std::int16_t value_command(std::int32_t handle, const Command& command, std::uint8_t block, std::uint32_t amount) {
  PayloadBuilder payload;
  payload.byte(block).u32_low_first(amount);
  return run(handle, command, payload.view());
}

// Sends the single block byte. rf_restore and rf_transfer share it.
std::int16_t block_command(std::int32_t handle, const Command& command, std::uint8_t block) {
  const std::array<std::uint8_t, 1> payload = {block};
  return run(handle, command, payload);
}

// A sum that reaches 0xFFFFFFFF, or wraps past it, would leave a value the
// card must never hold or a small balance where a large one belongs.
bool increment_overflows(std::uint32_t current, std::uint32_t amount) {
  // The sum is widened to 64 bits so it cannot wrap. 0xFFFFFFF0 + 0x20 is 0x100000010 and is
  // refused. 0xFFFFFFFE + 1 equals the limit and is refused too. 0xFFFFFFFD + 1 passes.
  return std::uint64_t{current} + amount >= kNeverStored;
}

enum class Change { Increment, Decrement };

// The range check of an increment or decrement of `current` by `amount`:
// 0 when the card may be asked to do it.
std::int16_t range_refusal(Change change, std::uint32_t current, std::uint32_t amount) {
  // A decrement down to exactly 0 passes: current 10 with amount 10 is allowed, while amount 11
  // gives kValueTooSmall.
  if (change == Change::Decrement && current < amount) return status::kValueTooSmall;
  if (change == Change::Increment && increment_overflows(current, amount)) return status::kValueOverflow;
  return status::kOk;
}

// rf_increment and rf_decrement: read the block (any failure, also an
// inconsistent block, is -64), check the range, change, transfer back.
std::int16_t change_value(std::int32_t handle, Change change, std::uint8_t block, std::uint32_t amount) {
  std::uint32_t current = 0;
  // Any rf_readval status, kValueFormat included, is collapsed to kValueRead here.
  if (rf_readval(handle, block, &current) != status::kOk) return status::kValueRead;
  // The range check runs before the value command, so a refused change sends nothing to the card.
  if (const std::int16_t s = range_refusal(change, current, amount); s != status::kOk) return s;
  const Command& command = change == Change::Increment ? kIncrement : kDecrement;
  if (const std::int16_t s = value_command(handle, command, block, amount); s != status::kOk) return s;
  // The block is transferred only after the value command succeeds, and the transfer's status is
  // the call's status.
  return rf_transfer(handle, block);
}

// Sectors have four blocks each. Block 9 is in sector 2, whose value pair is blocks 9 and 10 and
// whose trailer, written by rf_changeb3, is block 11.
std::uint8_t sector_of(std::uint8_t block) { return static_cast<std::uint8_t>(block / 4); }
std::uint8_t primary_of(std::uint8_t sector) { return static_cast<std::uint8_t>(4 * sector + 1); }
std::uint8_t mirror_of(std::uint8_t sector) { return static_cast<std::uint8_t>(4 * sector + 2); }

// The mode byte of the one-call operations.
struct CallMode {
  std::uint8_t request;  // rf_request keeps bits 0 and 7
  // This tests bits 0, 1 and 7 of the mode. Anticollision runs only when bits 1 and 7 are both
  // clear: 0x00 and 0x01 run it, 0x02 and 0x80 do not.
  bool anticollision;
  // Bits 2 to 4 of the mode give a selector from 0 to 7; mode 0x0C gives selector 3. Most one-call
  // operations pass it to rf_authentication as its mode.
  std::uint8_t key_selector;

  explicit CallMode(std::uint8_t mode)
      : request(mode), anticollision((mode & 0x83) < 2), key_selector(static_cast<std::uint8_t>((mode & 0x1C) >> 2)) {}
};

// Request, anticollision when the mode asks for it, select, authentication
// of `sector`. The serial number found by anticollision replaces `serial`,
// and is stored at `found` (a caller's in/out serial number) before it is used.
std::int16_t open_sector(std::int32_t handle, const CallMode& mode, std::uint32_t& serial,
                         std::uint8_t authentication_mode, std::uint8_t sector, std::uint32_t* found = nullptr) {
  // The two tag type bytes are received but not looked at.
  std::array<std::uint8_t, 2> tag_type{};
  if (const std::int16_t s = rf_request(handle, mode.request, tag_type.data()); s != status::kOk) return s;
  // Without anticollision, the caller's serial goes to rf_select as given.
  if (mode.anticollision) {
    if (const std::int16_t s = rf_anticoll(handle, 0, &serial); s != status::kOk) return s;
    // The found serial is written before select and authentication, so the caller sees it even
    // when a later step fails.
    if (found != nullptr) *found = serial;
  }
  std::uint8_t size = 0;
  if (const std::int16_t s = rf_select(handle, serial, &size); s != status::kOk) return s;
  // The authentication status is the call's status.
  return rf_authentication(handle, authentication_mode, sector);
}

// The verified increment or decrement of a sector's value pair.
std::int16_t change_pair(std::int32_t handle, Change change, std::uint8_t mode_byte, std::uint8_t sector,
                         std::uint32_t amount, std::uint32_t serial, std::uint32_t* new_value,
                         std::uint32_t* out_serial) {
  // Both outputs are checked before the card is woken.
  if (new_value == nullptr || out_serial == nullptr) return status::kArgument;
  const CallMode mode(mode_byte);
  const std::uint8_t primary = primary_of(sector);
  const std::uint8_t mirror = mirror_of(sector);
  // serial is a copy here and is replaced by anticollision. Only a fully successful pair change
  // hands it back through out_serial.
  if (const std::int16_t s = open_sector(handle, mode, serial, mode.key_selector, sector); s != status::kOk) return s;

  // Before any change, the primary's range is checked and the mirror must hold the same value. A
  // mismatch returns kVerify with no value command sent.
  std::uint32_t before = 0;
  if (const std::int16_t s = rf_readval(handle, primary, &before); s != status::kOk) return s;
  if (const std::int16_t s = range_refusal(change, before, amount); s != status::kOk) return s;
  std::uint32_t mirror_before = 0;
  if (const std::int16_t s = rf_readval(handle, mirror, &mirror_before); s != status::kOk) return s;
  if (mirror_before != before) return status::kVerify;

  // change_value reads the primary again, sends the value command and transfers the result back to
  // the primary.
  if (const std::int16_t s = change_value(handle, change, primary, amount); s != status::kOk) return s;
  // A restore from the primary followed by a transfer into the mirror is how the mirror takes the
  // primary's new value. The readback below checks that it did.
  if (const std::int16_t s = rf_restore(handle, primary); s != status::kOk) return s;
  if (const std::int16_t s = rf_transfer(handle, mirror); s != status::kOk) return s;

  // new_value is written here, before the mirror comparison, so it can be set even when the call
  // returns kVerify.
  if (const std::int16_t s = rf_readval(handle, primary, new_value); s != status::kOk) return s;
  std::uint32_t mirror_after = 0;
  if (const std::int16_t s = rf_readval(handle, mirror, &mirror_after); s != status::kOk) return s;
  if (mirror_after != *new_value) return status::kVerify;
  // A halt failure returns its status after the card has already been changed, and out_serial
  // stays untouched.
  if (const std::int16_t s = rf_halt(handle); s != status::kOk) return s;
  *out_serial = serial;
  return status::kOk;
}

// The verified read of one block: twice, compared. On success `data` holds
// the 16 bytes and `serial` the serial number used.
std::int16_t verified_read(std::int32_t handle, std::uint8_t mode_byte, std::uint8_t block, std::uint32_t& serial,
                           Block& data) {
  const CallMode mode(mode_byte);
  if (const std::int16_t s = open_sector(handle, mode, serial, mode.key_selector, sector_of(block)); s != status::kOk) {
    return s;
  }
  // The block is read twice in the same session. Differing copies return kVerify and leave data
  // untouched.
  Block first{};
  Block second{};
  if (const std::int16_t s = rf_read(handle, block, first.data()); s != status::kOk) return s;
  if (const std::int16_t s = rf_read(handle, block, second.data()); s != status::kOk) return s;
  if (first != second) return status::kVerify;
  if (const std::int16_t s = rf_halt(handle); s != status::kOk) return s;
  // data is filled only after the halt succeeds.
  data = first;
  return status::kOk;
}

std::int16_t verified_write(std::int32_t handle, std::uint8_t mode_byte, std::uint8_t block, std::uint32_t* serial,
                            const std::uint8_t* data) {
  const CallMode mode(mode_byte);
  // used is the serial the steps work with. The caller's *serial is overwritten only through
  // open_sector's found pointer, when anticollision runs. serial must not be null.
  std::uint32_t used = *serial;
  if (const std::int16_t s = open_sector(handle, mode, used, mode.key_selector, sector_of(block), serial);
      s != status::kOk) {
    return s;
  }
  if (const std::int16_t s = rf_write(handle, block, data); s != status::kOk) return s;
  Block read_back{};
  if (const std::int16_t s = rf_read(handle, block, read_back.data()); s != status::kOk) return s;
  // All 16 readback bytes are compared with the caller's data. When they match, the halt status is
  // the result.
  if (std::memcmp(read_back.data(), data, read_back.size()) != 0) return status::kVerify;
  return rf_halt(handle);
}

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL rf_restore(std::int32_t handle, std::uint8_t block) {
  return block_command(handle, kRestore, block);
}

std::int16_t TAGPORT_CALL rf_transfer(std::int32_t handle, std::uint8_t block) {
  return block_command(handle, kTransfer, block);
}

std::int16_t TAGPORT_CALL rf_decrement_transfer(std::int32_t handle, std::uint8_t block, std::uint32_t amount) {
  return value_command(handle, kDecrementTransfer, block, amount);
}

std::int16_t TAGPORT_CALL rf_readval(std::int32_t handle, std::uint8_t block, std::uint32_t* value) {
  if (value == nullptr) return status::kArgument;
  Block data{};
  // A read failure of any kind is reported as kValueRead, not as the read's own status.
  if (rf_read(handle, block, data.data()) != status::kOk) return status::kValueRead;
  const auto stored = layout::value_of(data);
  // value_of yields nothing for a block it cannot take as a value. *value is written only on
  // success.
  if (!stored) return status::kValueFormat;
  *value = *stored;
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_initval(std::int32_t handle, std::uint8_t block, std::uint32_t value) {
  if (value == kNeverStored) return status::kValueFormat;
  // The block number goes into the composed block along with the value.
  const Block data = layout::compose_value_block(value, block);
  return rf_write(handle, block, data.data());
}

std::int16_t TAGPORT_CALL rf_increment(std::int32_t handle, std::uint8_t block, std::uint32_t amount) {
  return change_value(handle, Change::Increment, block, amount);
}

std::int16_t TAGPORT_CALL rf_decrement(std::int32_t handle, std::uint8_t block, std::uint32_t amount) {
  return change_value(handle, Change::Decrement, block, amount);
}

std::int16_t TAGPORT_CALL rf_readval_ml(std::int32_t handle, std::uint16_t* value) {
  if (value == nullptr) return status::kArgument;
  Block data{};
  if (rf_read(handle, kShortValueBlock, data.data()) != status::kOk) return status::kValueRead;
  const auto slot = layout::short_value_of(data);
  // A block 4 whose short value cannot be found returns kArgument, not kValueFormat.
  if (!slot) return status::kArgument;
  *value = slot->value;
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_initval_ml(std::int32_t handle, std::uint16_t value) {
  // No value is refused here; every 16-bit value is composed and written.
  const Block data = layout::compose_short_value(value);
  return rf_write(handle, kShortValueBlock, data.data());
}

// A reader that answers the port query decrements and transfers the short
// value itself; an older one is told which slot holds it.
std::int16_t TAGPORT_CALL rf_decrement_ml(std::int32_t handle, std::uint16_t amount) {
  std::uint8_t port = 0;
  // A successful port query selects the first path: the 16-bit amount is widened and sent as a
  // decrement-and-transfer of block 4. The port value itself is not used.
  if (rf_getport(handle, &port) == status::kOk) return rf_decrement_transfer(handle, kShortValueBlock, amount);
  Block data{};
  if (rf_read(handle, kShortValueBlock, data.data()) != status::kOk) return status::kValueRead;
  const auto slot = layout::short_value_of(data);
  if (!slot) return status::kArgument;
  // Slot 0 sends field 4 and any other slot sends field 5, placed in the block byte of the
  // payload.
  return value_command(handle, kDecrement, slot->slot == 0 ? kSlotZeroField : kSlotOneField, amount);
}

std::int16_t TAGPORT_CALL rf_changeb3(std::int32_t handle, std::uint8_t sector, const std::uint8_t* key_a,
                                      std::uint8_t block0, std::uint8_t block1, std::uint8_t block2,
                                      std::uint8_t block3, std::uint8_t user_byte, const std::uint8_t* key_b) {
  // Both key pointers must reach 6 bytes each; only null is checked.
  if (key_a == nullptr || key_b == nullptr) return status::kArgument;
  const Block trailer =
      layout::compose_trailer(std::span<const std::uint8_t, 6>(key_a, 6), {block0, block1, block2, block3}, user_byte,
                              std::span<const std::uint8_t, 6>(key_b, 6));
  // The trailer is the fourth block of the sector, so sector 2 writes block 11. The product is
  // cast to 8 bits, so sector 64 gives block 3.
  return rf_write(handle, static_cast<std::uint8_t>(4 * sector + 3), trailer.data());
}

std::int16_t TAGPORT_CALL rf_HL_authentication(std::int32_t handle, std::uint8_t mode, std::uint32_t serial,
                                               std::uint8_t authentication_mode, std::uint8_t sector) {
  // Checked before the card is woken, like every argument.
  if (authentication_mode > kMaxAuthenticationMode) return status::kArgument;
  // The caller's authentication mode goes to rf_authentication in place of the mode's key
  // selector. The found serial is not returned.
  return open_sector(handle, CallMode(mode), serial, authentication_mode, sector);
}

std::int16_t TAGPORT_CALL rf_HL_read(std::int32_t handle, std::uint8_t mode, std::uint8_t block, std::uint32_t serial,
                                     std::uint8_t* data, std::uint32_t* out_serial) {
  // data must hold 20 bytes: the 16 block bytes, then the serial's 4 bytes in the host's byte
  // order.
  if (data == nullptr || out_serial == nullptr) return status::kArgument;
  Block read{};
  if (const std::int16_t s = verified_read(handle, mode, block, serial, read); s != status::kOk) return s;
  std::memcpy(data, read.data(), read.size());
  std::memcpy(data + read.size(), &serial, sizeof serial);
  *out_serial = serial;
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_HL_readhex(std::int32_t handle, std::uint8_t mode, std::uint8_t block,
                                        std::uint32_t serial, char* text, std::uint32_t* out_serial) {
  if (text == nullptr || out_serial == nullptr) return status::kArgument;
  Block read{};
  if (const std::int16_t s = verified_read(handle, mode, block, serial, read); s != status::kOk) return s;
  // text receives the hex form of the 16 bytes. The serial is passed back only through out_serial.
  to_hex_text(read, text);
  *out_serial = serial;
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_HL_write(std::int32_t handle, std::uint8_t mode, std::uint8_t block, std::uint32_t* serial,
                                      const std::uint8_t* data) {
  if (serial == nullptr || data == nullptr) return status::kArgument;
  return verified_write(handle, mode, block, serial, data);
}

std::int16_t TAGPORT_CALL rf_HL_writehex(std::int32_t handle, std::uint8_t mode, std::uint8_t block,
                                         std::uint32_t* serial, const char* text) {
  if (serial == nullptr || text == nullptr) return status::kArgument;
  constexpr std::size_t kBlockSize = std::tuple_size_v<Block>;
  std::array<std::uint8_t, kBlockSize + 1> data{};  // and the 0 byte the conversion adds
  // Exactly the 32 hex characters of one block are converted. A failure returns kArgument before
  // the card is woken.
  if (!from_hex_text(text, data.data(), 2 * kBlockSize)) return status::kArgument;
  return verified_write(handle, mode, block, serial, data.data());
}

std::int16_t TAGPORT_CALL rf_HL_initval(std::int32_t handle, std::uint8_t mode_byte, std::uint8_t sector,
                                        std::uint32_t value, std::uint32_t* serial) {
  if (serial == nullptr) return status::kArgument;
  // This value is refused before the card is woken, just as rf_initval would refuse it for each
  // block.
  if (value == kNeverStored) return status::kValueFormat;
  const CallMode mode(mode_byte);
  const std::uint8_t primary = primary_of(sector);
  const std::uint8_t mirror = mirror_of(sector);
  std::uint32_t used = *serial;
  // The caller's *serial takes the anticollision result at once, even if a later step fails.
  if (const std::int16_t s = open_sector(handle, mode, used, mode.key_selector, sector, serial); s != status::kOk) {
    return s;
  }
  // The primary, then the mirror, get the same value. Both are read back and must agree; otherwise
  // the call returns kVerify without halting.
  if (const std::int16_t s = rf_initval(handle, primary, value); s != status::kOk) return s;
  if (const std::int16_t s = rf_initval(handle, mirror, value); s != status::kOk) return s;
  std::uint32_t primary_value = 0;
  std::uint32_t mirror_value = 0;
  if (const std::int16_t s = rf_readval(handle, primary, &primary_value); s != status::kOk) return s;
  if (const std::int16_t s = rf_readval(handle, mirror, &mirror_value); s != status::kOk) return s;
  if (primary_value != mirror_value) return status::kVerify;
  // The halt status is the call's result.
  return rf_halt(handle);
}

std::int16_t TAGPORT_CALL rf_HL_increment(std::int32_t handle, std::uint8_t mode, std::uint8_t sector,
                                          std::uint32_t amount, std::uint32_t serial, std::uint32_t* new_value,
                                          std::uint32_t* out_serial) {
  // Increment and decrement share change_pair and differ only in the Change passed.
  return change_pair(handle, Change::Increment, mode, sector, amount, serial, new_value, out_serial);
}

std::int16_t TAGPORT_CALL rf_HL_decrement(std::int32_t handle, std::uint8_t mode, std::uint8_t sector,
                                          std::uint32_t amount, std::uint32_t serial, std::uint32_t* new_value,
                                          std::uint32_t* out_serial) {
  return change_pair(handle, Change::Decrement, mode, sector, amount, serial, new_value, out_serial);
}

}  // extern "C"
