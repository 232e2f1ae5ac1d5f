// SPDX-License-Identifier: MIT
// ISO 15693 vicinity cards, and the reader's older time-slot command set for
// them. The reader talks to the cards; each export is one exchange that
// carries a sub-command and its parameters, and the library checks the
// status bytes at the head of the reply before it unpacks it for the caller.
#include <algorithm>
#include <array>

#include "commands/command.h"
#include "encoding/vicinity_reply.h"
#include "link/state.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

using vicinity::FlagsKind;

// Builds ISO 15693 requests, each under command 0x20 with its sub-command first, and requests of
// the older time-slot set under command 0x10, runs them through run or run_examined, and hands the
// unpacking of each reply to the vicinity helpers. iso_request assembles the sub-command, the
// flags byte, the arguments, the UID field and the data with a PayloadBuilder; iso_command,
// block_list and the exports built on them then check the error flag or copy the data that follows
// the reply head. The old set shares library_state().time_slots: rf_icode_anticoll stores it, and
// rf_icode_read, rf_icode_write and rf_icode_halt size their expected replies and slot masks from
// it, so those replies are sized by the most recent anticollision.
static_assert(vicinity::kInventoryRoom == TAGPORT_INVENTORY_ROOM);
// Each check ties a vicinity size to the public constant that callers size their buffers by, since
// the spans handed to the unpackers are built from the vicinity value.
static_assert(vicinity::kSystemInformationRoom == TAGPORT_SYSINFO_ROOM);
static_assert(vicinity::kEasSequenceSize == TAGPORT_EAS_ROOM);

// ---- ISO 15693 set: every command under 0x20, its sub-command first --------

constexpr std::uint8_t kIso15693 = 0x20;
// The manufacturer code that the manufacturer commands (inventory read, EAS) carry.
constexpr std::uint8_t kManufacturerCode = 0x04;
// An inventory always goes out with mask length 0: the slot of a card is
// the low four bits of its UID.
constexpr std::uint8_t kNoMask = 0;
// Select and stay quiet are always addressed.
constexpr std::uint8_t kAddressedFlags = 0x22;
// The most blocks one write carries: 12 bytes of head and 4 per block.
constexpr std::uint8_t kMostBlocksWritten = 60;

// Pairs a sub-command byte with the table row for the whole exchange; every row comes from
// iso_row.
struct IsoCommand {
  std::uint8_t sub;
  Command row;  // the payload length counts the sub-command byte
};

// The replies are examined by the family's own checks: their length is read
// from the reply's head, its entries or what the request asked for.
constexpr Command iso_row(PayloadLength length, std::string_view name) {
  // Every row has the command byte 0x20 and accepts a reply of any length up to kWholeReply.
  return Command{kIso15693, length, up_to(kWholeReply), name};
}

// clang-format off
constexpr IsoCommand kInventory{0x00, iso_row(4, "rf_inventory")};
// Ten bytes: the sub-command, the flags byte and the 8-byte UID field.
constexpr IsoCommand kSelectUid{0x01, iso_row(10, "rf_select_uid")};
constexpr IsoCommand kResetToReady{0x02, iso_row(10, "rf_reset_to_ready")};
constexpr IsoCommand kStayQuiet{0x03, iso_row(10, "rf_stay_quiet")};
constexpr IsoCommand kSystemInformation{0x04, iso_row(10, "rf_get_sysinfo")};
// Twelve bytes: the sub-command, the flags, the first block, the count and the UID field.
constexpr IsoCommand kReadBlocks{0x05, iso_row(12, "rf_read_mulblock")};
// At most 12 + 4 * 60 = 252 bytes: the head, then the data of up to 60 blocks.
constexpr IsoCommand kWriteBlocks{0x06, iso_row(payload_up_to(12, 4 * kMostBlocksWritten), "rf_write_mulblock")};
// Eleven bytes: the sub-command, the flags, one argument byte and the UID field.
constexpr IsoCommand kLockBlock{0x07, iso_row(11, "rf_lock_block")};
constexpr IsoCommand kWriteAfi{0x08, iso_row(11, "rf_write_AFI")};
constexpr IsoCommand kWriteDsfid{0x09, iso_row(11, "rf_write_DSFID")};
constexpr IsoCommand kLockDsfid{0x0A, iso_row(10, "rf_lock_DSFID")};
constexpr IsoCommand kBlockSecurity{0x0B, iso_row(12, "rf_get_mulblock_security")};
// Seven bytes: the sub-command, the flags, the manufacturer code, the AFI, the mask length, the
// first block and the count.
constexpr IsoCommand kInventoryRead{0x0C, iso_row(7, "rf_inventory_read")};
constexpr IsoCommand kFastInventoryRead{0x0D, iso_row(7, "rf_fast_inventory_read")};
constexpr IsoCommand kLockAfi{0x0E, iso_row(10, "rf_lock_AFI")};
// Three bytes: the sub-command, the flags and the manufacturer code; an EAS request carries no
// UID.
constexpr IsoCommand kSetEas{0x10, iso_row(3, "rf_set_EAS")};
constexpr IsoCommand kClearEas{0x11, iso_row(3, "rf_clear_EAS")};
constexpr IsoCommand kAlarmEas{0x12, iso_row(3, "rf_alarm_EAS")};
constexpr IsoCommand kLockEas{0x13, iso_row(3, "rf_lock_EAS")};
// Nineteen bytes: the sub-command, the flags, the block, the UID field and the data of two blocks.
constexpr IsoCommand kWriteTwoBlocks{0x14, iso_row(19, "rf_write_2_blocks")};
constexpr IsoCommand kLockTwoBlocks{0x15, iso_row(11, "rf_lock_2_blocks")};
// clang-format on

constexpr std::array<std::uint8_t, vicinity::kUidSize> kNoUid{};

// [sub-command, flags byte, arguments, UID field, data]. The UID field is the
// caller's UID when the call is addressed (a null one is refused), else
// eight zero bytes.
std::int16_t iso_request(std::int32_t handle, const IsoCommand& command, FlagsKind kind, std::uint8_t flags,
                         std::span<const std::uint8_t> arguments, const std::uint8_t* uid, Reply& reply,
                         const std::uint8_t* data = nullptr, std::size_t data_size = 0) {
  // Whether the UID goes out is read from the caller's flags, so the same export serves both
  // addressed and non-addressed calls.
  const bool with_uid = vicinity::addressed(flags);
  if (with_uid && uid == nullptr) return status::kArgument;
  PayloadBuilder payload;
  payload.byte(command.sub).byte(vicinity::request_flags(kind, flags)).bytes(arguments);
  // A non-addressed call still sends eight zero bytes, which keeps the payload at the length its
  // row names; rf_reset_to_ready, for example, always sends 10 bytes.
  payload.bytes(with_uid ? std::span(uid, vicinity::kUidSize) : std::span(kNoUid)).bytes(data, data_size);
  // Any builder failure is reported as kArgument, and nothing is sent.
  if (!payload.ok()) return status::kArgument;
  return run_examined(handle, command.row, payload.view(), reply);
}

// The commands whose reply says only whether the card did it.
std::int16_t iso_command(std::int32_t handle, const IsoCommand& command, FlagsKind kind, std::uint8_t flags,
                         std::span<const std::uint8_t> arguments, const std::uint8_t* uid,
                         const std::uint8_t* data = nullptr, std::size_t data_size = 0) {
  Reply reply;
  const std::int16_t result = iso_request(handle, command, kind, flags, arguments, uid, reply, data, data_size);
  // The card's error flag is looked at only after the exchange itself has returned kOk.
  return result != status::kOk ? result : vicinity::error_flag_check(reply.view());
}

// Select and stay quiet: always addressed, with the fixed flags byte.
std::int16_t always_addressed(std::int32_t handle, const IsoCommand& command, const std::uint8_t* uid, Reply& reply) {
  // The caller's flags play no part here: the flags byte is always kAddressedFlags, and the UID is
  // always sent.
  if (uid == nullptr) return status::kArgument;
  PayloadBuilder payload;
  payload.byte(command.sub).byte(kAddressedFlags).bytes(uid, vicinity::kUidSize);
  return run_examined(handle, command.row, payload.view(), reply);
}

std::int16_t eas_request(std::int32_t handle, const IsoCommand& command, std::uint8_t flags, Reply& reply) {
  // The caller's flags go through request_flags with the Eas kind, followed by the manufacturer
  // code and nothing else.
  const std::array<std::uint8_t, 3> payload = {command.sub, vicinity::request_flags(FlagsKind::Eas, flags),
                                               kManufacturerCode};
  return run_examined(handle, command.row, payload, reply);
}

std::int16_t eas_command(std::int32_t handle, const IsoCommand& command, std::uint8_t flags) {
  Reply reply;
  const std::int16_t result = eas_request(handle, command, flags, reply);
  return result != status::kOk ? result : vicinity::error_flag_check(reply.view());
}

// The block lists: read, security status. Each block brings `per_block`
// bytes, so the reply is as long as the count asked for.
std::int16_t block_list(std::int32_t handle, const IsoCommand& command, FlagsKind kind, std::uint8_t flags,
                        std::uint8_t first, std::uint8_t count, std::size_t per_block, const std::uint8_t* uid,
                        std::uint8_t* out) {
  if (out == nullptr) return status::kArgument;
  const std::array<std::uint8_t, 2> arguments = {first, count};
  Reply reply;
  if (const std::int16_t s = iso_request(handle, command, kind, flags, arguments, uid, reply); s != status::kOk) {
    return s;
  }
  // The expected data length is per_block * count; for example, 3 blocks of 5 bytes each give 15.
  // out must have room for TAGPORT_MAX_REPLY bytes, because the span is built at that size.
  return vicinity::data_after_head(reply.view(), per_block * count, std::span(out, TAGPORT_MAX_REPLY));
}

std::int16_t inventory_read(std::int32_t handle, const IsoCommand& command, std::uint8_t flags, std::uint8_t afi,
                            std::uint8_t first, std::uint8_t count, std::uint8_t* out) {
  if (out == nullptr) return status::kArgument;
  // The AFI is sent only when bit 0 of the flags is set; otherwise the field goes out as 0.
  const std::uint8_t afi_field = (flags & 0x01) != 0 ? afi : 0;
  const std::array<std::uint8_t, 7> payload = {command.sub,
                                               vicinity::request_flags(FlagsKind::InventoryWithOption, flags),
                                               kManufacturerCode,
                                               afi_field,
                                               kNoMask,
                                               first,
                                               count};
  Reply reply;
  if (const std::int16_t s = run_examined(handle, command.row, payload, reply); s != status::kOk) return s;
  // With the option each entry carries the card's UID before its blocks.
  const std::size_t entry = vicinity::kBlockSize * count + (vicinity::with_option(flags) ? vicinity::kUidSize : 0);
  const auto area = std::span(out, TAGPORT_MAX_REPLY);
  // An addressed request is unpacked as one slot, and anything else as sixteen slots, which
  // matches the zero-length mask sent above.
  return vicinity::addressed(flags) ? vicinity::inventory_read_one_slot(reply.view(), entry, area)
                                    : vicinity::inventory_read_sixteen_slots(reply.view(), entry, area);
}

// ---- Older time-slot set: every command under 0x10 ------------------------

constexpr std::uint8_t kTimeSlotSet = 0x10;
// rf_config_mode's second mode: [1, value], reply not passed back.
constexpr Command kVicinityMode{0x1A, 2, kDiscarded, "rf_config_mode"};
// Slots for each slot index; index 7 (256) does not fit the byte T is kept in.
constexpr std::array<std::uint16_t, 8> kSlotCounts = {1, 4, 8, 16, 32, 64, 128, 256};
constexpr std::uint8_t kLargestSlotIndex = 7;
// rf_icode_read and rf_icode_write refuse any block above 15.
constexpr std::uint8_t kLargestOldBlock = 15;
// rf_icode_read refuses a count above 16.
constexpr std::uint8_t kMostOldBlocks = 16;
// Passed as p1 when rf_config_mode runs with mode 0.
constexpr std::uint8_t kConfigModeParameter = 2;

// These sub-command bytes always travel as the first byte of an old-set payload.
constexpr std::uint8_t kIcodeConfig = 0x01;
constexpr std::uint8_t kIcodeGetInfo = 0x02;
constexpr std::uint8_t kIcodeSetPort = 0x03;
constexpr std::uint8_t kIcodeGetPort = 0x04;
constexpr std::uint8_t kIcodeReadUnselected = 0x05;
constexpr std::uint8_t kIcodeAnticoll = 0x06;
constexpr std::uint8_t kIcodeRead = 0x07;
constexpr std::uint8_t kIcodeWrite = 0x08;
constexpr std::uint8_t kIcodeHalt = 0x09;
constexpr std::uint8_t kResetQuietBit = 0x0A;
constexpr std::uint8_t kIcodeEas = 0x0B;

// T as a number of slots: a T of 0 is what index 7 leaves, 256 slots.
std::size_t slot_count(std::uint8_t time_slots) { return time_slots == 0 ? 256 : time_slots; }

// An old-style command whose reply goes whole to the caller's area: exactly
// the reply size the command expects. (A size beyond what a reply can carry
// refuses every reply with data.)
Command old_row(std::size_t payload_length, std::size_t expected_reply, std::string_view name) {
  // For example, rf_icode_get_info expects exactly 3 bytes, giving the shape {3, 3}.
  return Command{kTimeSlotSet, static_cast<std::uint8_t>(payload_length),
                 ReplyShape{expected_reply, std::min(expected_reply, kWholeReply)}, name};
}

// An old-style command whose first reply byte the library reads; what
// follows it is not looked at.
std::int16_t old_examined(std::int32_t handle, std::span<const std::uint8_t> payload, std::string_view name,
                          Reply& reply) {
  // at_least(1) refuses an empty reply before the callers read reply.bytes[0].
  const Command row{kTimeSlotSet, static_cast<std::uint8_t>(payload.size()), at_least(1), name};
  return run_examined(handle, row, payload, reply);
}

// An old-style command whose first reply byte, when not 0, is its status.
std::int16_t old_status_byte(std::int32_t handle, std::span<const std::uint8_t> payload, std::string_view name) {
  Reply reply;
  const std::int16_t result = old_examined(handle, payload, name, reply);
  // A first reply byte that is not 0 is returned as the call's status, in the range 1 to 255.
  return result != status::kOk ? result : reply.bytes[0];
}

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

// ---- ISO 15693 --------------------------------------------------------------

std::int16_t TAGPORT_CALL rf_inventory(std::int32_t handle, std::uint8_t flags, std::uint8_t afi, std::uint8_t* out) {
  if (out == nullptr) return status::kArgument;
  // The AFI is sent only when bit 0 of the flags is set.
  const std::uint8_t afi_field = (flags & 0x01) != 0 ? afi : 0;
  const std::array<std::uint8_t, 4> payload = {kInventory.sub, vicinity::request_flags(FlagsKind::Inventory, flags),
                                               afi_field, kNoMask};
  Reply reply;
  if (const std::int16_t s = run_examined(handle, kInventory.row, payload, reply); s != status::kOk) return s;
  // out must have room for kInventoryRoom bytes.
  const auto area = std::span(out, vicinity::kInventoryRoom);
  // An addressed inventory is unpacked as one slot, and anything else as sixteen slots.
  return vicinity::addressed(flags) ? vicinity::inventory_one_slot(reply.view(), area)
                                    : vicinity::inventory_sixteen_slots(reply.view(), area);
}

std::int16_t TAGPORT_CALL rf_select_uid(std::int32_t handle, const std::uint8_t* uid) {
  Reply reply;
  const std::int16_t result = always_addressed(handle, kSelectUid, uid, reply);
  // The select's reply goes through error_flag_check, whereas rf_stay_quiet uses status_check.
  return result != status::kOk ? result : vicinity::error_flag_check(reply.view());
}

std::int16_t TAGPORT_CALL rf_reset_to_ready(std::int32_t handle, std::uint8_t flags, const std::uint8_t* uid) {
  // Sends no arguments; the UID goes out only when the flags say the call is addressed.
  return iso_command(handle, kResetToReady, FlagsKind::Addressed, flags, {}, uid);
}

std::int16_t TAGPORT_CALL rf_stay_quiet(std::int32_t handle, const std::uint8_t* uid) {
  Reply reply;
  const std::int16_t result = always_addressed(handle, kStayQuiet, uid, reply);
  // The stay quiet reply goes through status_check rather than error_flag_check.
  return result != status::kOk ? result : vicinity::status_check(reply.view());
}

std::int16_t TAGPORT_CALL rf_get_sysinfo(std::int32_t handle, std::uint8_t flags, const std::uint8_t* uid,
                                         std::uint8_t* out) {
  if (out == nullptr) return status::kArgument;
  Reply reply;
  if (const std::int16_t s = iso_request(handle, kSystemInformation, FlagsKind::Addressed, flags, {}, uid, reply);
      s != status::kOk) {
    return s;
  }
  // out receives at most kSystemInformationRoom bytes.
  return vicinity::system_information(reply.view(), std::span(out, vicinity::kSystemInformationRoom));
}

std::int16_t TAGPORT_CALL rf_read_mulblock(std::int32_t handle, std::uint8_t flags, std::uint8_t first,
                                           std::uint8_t count, const std::uint8_t* uid, std::uint8_t* out) {
  // With the option each block comes after its security status byte.
  const std::size_t per_block = vicinity::kBlockSize + (vicinity::with_option(flags) ? 1 : 0);
  // For example, 2 blocks with the option set expect 2 * (kBlockSize + 1) bytes.
  return block_list(handle, kReadBlocks, FlagsKind::AddressedWithOption, flags, first, count, per_block, uid, out);
}

std::int16_t TAGPORT_CALL rf_write_mulblock(std::int32_t handle, std::uint8_t flags, std::uint8_t first,
                                            std::uint8_t count, const std::uint8_t* uid, const std::uint8_t* data) {
  // A count above 60 is refused before anything is built; a count of 0 sends no data bytes.
  if (count > kMostBlocksWritten) return status::kArgument;
  const std::array<std::uint8_t, 2> arguments = {first, count};
  // data must hold kBlockSize * count bytes.
  return iso_command(handle, kWriteBlocks, FlagsKind::AddressedWithOption, flags, arguments, uid, data,
                     vicinity::kBlockSize * count);
}

std::int16_t TAGPORT_CALL rf_lock_block(std::int32_t handle, std::uint8_t flags, std::uint8_t block,
                                        const std::uint8_t* uid) {
  const std::array<std::uint8_t, 1> arguments = {block};
  // The one argument byte is the block number.
  return iso_command(handle, kLockBlock, FlagsKind::AddressedWithOption, flags, arguments, uid);
}

std::int16_t TAGPORT_CALL rf_write_AFI(std::int32_t handle, std::uint8_t flags, std::uint8_t afi,
                                       const std::uint8_t* uid) {
  const std::array<std::uint8_t, 1> arguments = {afi};
  return iso_command(handle, kWriteAfi, FlagsKind::AddressedWithOption, flags, arguments, uid);
}

std::int16_t TAGPORT_CALL rf_write_DSFID(std::int32_t handle, std::uint8_t flags, std::uint8_t dsfid,
                                         const std::uint8_t* uid) {
  const std::array<std::uint8_t, 1> arguments = {dsfid};
  return iso_command(handle, kWriteDsfid, FlagsKind::AddressedWithOption, flags, arguments, uid);
}

std::int16_t TAGPORT_CALL rf_lock_DSFID(std::int32_t handle, std::uint8_t flags, const std::uint8_t* uid) {
  // Sends no arguments.
  return iso_command(handle, kLockDsfid, FlagsKind::AddressedWithOption, flags, {}, uid);
}

std::int16_t TAGPORT_CALL rf_get_mulblock_security(std::int32_t handle, std::uint8_t flags, std::uint8_t first,
                                                   std::uint8_t count, const std::uint8_t* uid, std::uint8_t* out) {
  // Each block brings a single security status byte.
  return block_list(handle, kBlockSecurity, FlagsKind::Addressed, flags, first, count, 1, uid, out);
}

std::int16_t TAGPORT_CALL rf_inventory_read(std::int32_t handle, std::uint8_t flags, std::uint8_t afi,
                                            std::uint8_t first, std::uint8_t count, std::uint8_t* out) {
  // This export and rf_fast_inventory_read share inventory_read and differ only in the
  // sub-command.
  return inventory_read(handle, kInventoryRead, flags, afi, first, count, out);
}

std::int16_t TAGPORT_CALL rf_fast_inventory_read(std::int32_t handle, std::uint8_t flags, std::uint8_t afi,
                                                 std::uint8_t first, std::uint8_t count, std::uint8_t* out) {
  return inventory_read(handle, kFastInventoryRead, flags, afi, first, count, out);
}

std::int16_t TAGPORT_CALL rf_lock_AFI(std::int32_t handle, std::uint8_t flags, const std::uint8_t* uid) {
  return iso_command(handle, kLockAfi, FlagsKind::AddressedWithOption, flags, {}, uid);
}

std::int16_t TAGPORT_CALL rf_set_EAS(std::int32_t handle, std::uint8_t flags) {
  // The EAS set, clear and lock exports differ only in the sub-command, and each checks only the
  // error flag.
  return eas_command(handle, kSetEas, flags);
}

std::int16_t TAGPORT_CALL rf_clear_EAS(std::int32_t handle, std::uint8_t flags) {
  return eas_command(handle, kClearEas, flags);
}

std::int16_t TAGPORT_CALL rf_alarm_EAS(std::int32_t handle, std::uint8_t flags, std::uint8_t* out) {
  if (out == nullptr) return status::kArgument;
  Reply reply;
  if (const std::int16_t s = eas_request(handle, kAlarmEas, flags, reply); s != status::kOk) return s;
  // out receives kEasSequenceSize bytes.
  return vicinity::eas_sequence(reply.view(), std::span(out, vicinity::kEasSequenceSize));
}

std::int16_t TAGPORT_CALL rf_lock_EAS(std::int32_t handle, std::uint8_t flags) {
  return eas_command(handle, kLockEas, flags);
}

std::int16_t TAGPORT_CALL rf_write_2_blocks(std::int32_t handle, std::uint8_t flags, std::uint8_t block,
                                            const std::uint8_t* uid, const std::uint8_t* data) {
  // The block has to be even, so block 4 is accepted and block 3 is refused before anything else
  // is checked.
  if (block % 2 != 0) return status::kOddBlock;
  if (data == nullptr) return status::kArgument;
  const std::array<std::uint8_t, 1> arguments = {block};
  // data must hold two blocks' worth of bytes.
  return iso_command(handle, kWriteTwoBlocks, FlagsKind::TwoBlocks, flags, arguments, uid, data,
                     2 * vicinity::kBlockSize);
}

std::int16_t TAGPORT_CALL rf_lock_2_blocks(std::int32_t handle, std::uint8_t flags, std::uint8_t block,
                                           const std::uint8_t* uid) {
  const std::array<std::uint8_t, 1> arguments = {block};
  // Sends only the block number, with no data.
  return iso_command(handle, kLockTwoBlocks, FlagsKind::TwoBlocks, flags, arguments, uid);
}

std::int16_t TAGPORT_CALL rf_write_single_block(std::int32_t handle, std::uint8_t flags, std::uint8_t block,
                                                const std::uint8_t* uid, const std::uint8_t* data) {
  // These checks are made up front because the write's own status is ignored.
  if (data == nullptr || (vicinity::addressed(flags) && uid == nullptr)) return status::kArgument;
  // Sets bit 0x04 in the flags and uses the same flags for both the write and the read back.
  const auto option = static_cast<std::uint8_t>(flags | 0x04);
  // The write's own answer is not trusted either way: what the block holds
  // afterwards decides.
  rf_write_mulblock(handle, option, block, 1, uid, data);
  // Sized to TAGPORT_MAX_REPLY because block_list writes through a span of that size.
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> read_back{};
  if (const std::int16_t s = rf_read_mulblock(handle, option, block, 1, uid, read_back.data()); s != status::kOk) {
    return s;
  }
  // Compares the first 4 bytes of data against what the read returned.
  return vicinity::compare_read_back(read_back, std::span<const std::uint8_t, 4>(data, 4));
}

// ---- Older time-slot set ------------------------------------------------------

std::int16_t TAGPORT_CALL rf_icode_config(std::int32_t handle, std::uint8_t p1, std::uint8_t p2) {
  const std::array<std::uint8_t, 3> payload = {kIcodeConfig, p1, p2};
  // The reader's first reply byte, when it is not 0, becomes the return value.
  return old_status_byte(handle, payload, "rf_icode_config");
}

std::int16_t TAGPORT_CALL rf_icode_get_info(std::int32_t handle, std::uint8_t* out) {
  const std::array<std::uint8_t, 1> payload = {kIcodeGetInfo};
  // out receives exactly 3 bytes.
  return run(handle, old_row(payload.size(), 3, "rf_icode_get_info"), payload, out);
}

std::int16_t TAGPORT_CALL rf_icode_set_port(std::int32_t handle, std::uint8_t port) {
  const std::array<std::uint8_t, 2> payload = {kIcodeSetPort, port};
  Reply reply;
  if (const std::int16_t s = old_examined(handle, payload, "rf_icode_set_port", reply); s != status::kOk) return s;
  // The reader echoes the port it set; any other value gives kPortEcho.
  return reply.bytes[0] == port ? status::kOk : status::kPortEcho;
}

std::int16_t TAGPORT_CALL rf_icode_get_port(std::int32_t handle, std::uint8_t* port) {
  if (port == nullptr) return status::kArgument;
  const std::array<std::uint8_t, 1> payload = {kIcodeGetPort};
  Reply reply;
  if (const std::int16_t s = old_examined(handle, payload, "rf_icode_get_port", reply); s != status::kOk) return s;
  *port = reply.bytes[0];
  // *port is written only when the exchange succeeds.
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_icode_read_unselected(std::int32_t handle, std::uint8_t flag, std::uint8_t slot_index,
                                                   std::uint8_t first, std::uint8_t count, std::uint8_t* out) {
  // The flag argument is ignored; bit 0 of the flags byte is always set.
  static_cast<void>(flag);  // bit 0 of the flags byte is set whatever it says
  if (slot_index > kLargestSlotIndex) return status::kArgument;
  // The slot index sits in the top three bits, so index 2 gives 2 * 32 + 1 = 65.
  const std::array<std::uint8_t, 4> payload = {kIcodeReadUnselected, static_cast<std::uint8_t>(slot_index * 32 + 1),
                                               first, count};
  // Uses the table directly rather than the stored slot count; for example, index 1 (4 slots) with
  // a count of 2 expects 4 * (2 * kBlockSize + 1) bytes.
  const std::size_t expected = kSlotCounts[slot_index] * (vicinity::kBlockSize * count + 1u);
  return run(handle, old_row(payload.size(), expected, "rf_icode_read_unselected"), payload, out);
}

std::int16_t TAGPORT_CALL rf_icode_anticoll(std::int32_t handle, std::uint8_t flag, std::uint8_t slot_index,
                                            std::uint8_t* out) {
  // The null check on out comes before time_slots is changed.
  if (slot_index > kLargestSlotIndex || out == nullptr) return status::kArgument;
  // The slot count holds from now on, whatever the reader answers.
  library_state().time_slots = static_cast<std::uint8_t>(kSlotCounts[slot_index]);
  const std::array<std::uint8_t, 2> payload = {kIcodeAnticoll,
                                               static_cast<std::uint8_t>(slot_index * 32 + (flag != 0 ? 1 : 0))};
  // For example, index 3 (16 slots) expects 16 * kUidSize bytes.
  const std::size_t expected = slot_count(library_state().time_slots) * vicinity::kUidSize;
  return run(handle, old_row(payload.size(), expected, "rf_icode_anticoll"), payload, out);
}

std::int16_t TAGPORT_CALL rf_icode_read(std::int32_t handle, std::uint8_t first, std::uint8_t count,
                                        std::uint8_t* out) {
  if (first > kLargestOldBlock || count > kMostOldBlocks) return status::kArgument;
  const std::array<std::uint8_t, 3> payload = {kIcodeRead, first, count};
  // Sized from the stored slot count, which holds 1 until rf_icode_anticoll changes it only if
  // library state starts there; the reply is one status byte plus count blocks for each slot.
  const std::size_t expected = slot_count(library_state().time_slots) * (vicinity::kBlockSize * count + 1u);
  return run(handle, old_row(payload.size(), expected, "rf_icode_read"), payload, out);
}

std::int16_t TAGPORT_CALL rf_icode_write(std::int32_t handle, std::uint8_t flags, std::uint8_t block,
                                         const std::uint8_t* data, const std::uint8_t* slot_mask, std::uint8_t* out) {
  if (block > kLargestOldBlock || data == nullptr) return status::kArgument;
  const std::size_t slots = slot_count(library_state().time_slots);
  PayloadBuilder payload;
  // Only the low five bits of the flags are sent.
  payload.byte(kIcodeWrite).byte(flags & 0x1F).byte(block).bytes(data, vicinity::kBlockSize);
  // The slot mask holds one bit per slot, rounded up to whole bytes: 16 slots take 2 bytes, 256
  // slots take 32, and 1 slot takes 1.
  payload.bytes(slot_mask, (slots + 7) / 8);
  if (!payload.ok()) return status::kArgument;
  // The reply is one byte per slot.
  return run(handle, old_row(payload.view().size(), slots, "rf_icode_write"), payload.view(), out);
}

std::int16_t TAGPORT_CALL rf_icode_halt(std::int32_t handle, std::uint8_t b, const std::uint8_t* four,
                                        std::uint8_t* out) {
  PayloadBuilder payload;
  // four must point to 4 bytes; a builder failure is refused before anything is sent.
  payload.byte(kIcodeHalt).byte(b).bytes(four, 4);
  if (!payload.ok()) return status::kArgument;
  // The reply is one byte per slot, taken from the stored slot count.
  return run(handle, old_row(payload.view().size(), slot_count(library_state().time_slots), "rf_icode_halt"),
             payload.view(), out);
}

std::int16_t TAGPORT_CALL rf_reset_quiet_bit(std::int32_t handle) {
  const std::array<std::uint8_t, 1> payload = {kResetQuietBit};
  // Sends only the sub-command, and a first reply byte that is not 0 becomes the status.
  return old_status_byte(handle, payload, "rf_reset_quiet_bit");
}

std::int16_t TAGPORT_CALL rf_eas(std::int32_t handle, std::uint8_t* out) {
  const std::array<std::uint8_t, 1> payload = {kIcodeEas};
  // out receives exactly one byte.
  return run(handle, old_row(payload.size(), 1, "rf_eas"), payload, out);
}

// ---- Reader settings and library values -----------------------------------------

std::int16_t TAGPORT_CALL rf_config_mode(std::int32_t handle, std::uint8_t mode, std::uint8_t value) {
  switch (mode) {
    // Mode 0 goes out as an old-set configuration with p1 set to kConfigModeParameter.
    case 0: return rf_icode_config(handle, kConfigModeParameter, value);
    case 1: {
      // Mode 1 sends [1, value] under its own command byte and keeps no reply.
      const std::array<std::uint8_t, 2> payload = {1, value};
      return run(handle, kVicinityMode, payload);
    }
    // Any mode other than 0 or 1 is refused without sending anything.
    default: return status::kConfigMode;
  }
}

// Returns the stored byte as it is, so 0 here means the 256 slots of index 7.
std::int16_t TAGPORT_CALL rf_get_timeslots() { return library_state().time_slots; }

// Returns the reply length held in library state.
std::int16_t TAGPORT_CALL rf_get_datalen() { return library_state().last_reply_length; }

}  // extern "C"
