// SPDX-License-Identifier: MIT
// Tag families outside the card groups: AT88RF020 tags (their commands ride
// on the transparent transmit), SRIX4K tags (0x67 polls, 0x68 carries the tag
// command byte first) and AT080 cards (one reader command per operation,
// most of them checked for an echo of the command code).
#include <algorithm>
#include <array>

#include "commands/command.h"
#include "link/state.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// ---- AT88RF020 -------------------------------------------------------------

// A tag command: [identifier * 16 + operation, page or 0, 8 bytes of data
// (zeros where an operation carries less, its data at the end)].
constexpr std::size_t kTagCommandLength = 10;
// The reply: 3 bytes the reader adds, the answer length n, then n answer
// bytes [command echo, page echo or the tag's status, data...].
constexpr std::size_t kTagReplyRoom = 20;
constexpr std::size_t kTagAnswerAt = 4;
constexpr std::size_t kTagAnswerLargest = kTagReplyRoom - kTagAnswerAt;
constexpr std::size_t kTagAnswerSmallest = 2;

enum class TagOperation : std::uint8_t {
  Lock = 0x2,
  Write = 0x3,
  Read = 0x4,
  Check = 0x6,
  Deselect = 0xA,
  Count = 0xE,
};

using TagCommand = std::array<std::uint8_t, kTagCommandLength>;
using TagAnswer = std::span<const std::uint8_t>;

TagCommand tag_command(std::uint8_t identifier, TagOperation operation, std::uint8_t page,
                       std::span<const std::uint8_t> data) {
  TagCommand command{};
  command[0] = static_cast<std::uint8_t>(identifier * 16 + static_cast<std::uint8_t>(operation));
  command[1] = page;
  std::copy(data.begin(), data.end(), command.end() - static_cast<std::ptrdiff_t>(data.size()));
  return command;
}

// Sends the tag command and checks the reply's shape: it fits the 20-byte
// room, its answer length is 2..16 and reaches no further than the reply,
// and the answer echoes the command byte. On 0, `answer` holds the answer
// bytes (inside `reply`).
std::int16_t tag_exchange(std::int32_t handle, const TagCommand& command,
                          std::array<std::uint8_t, TAGPORT_MAX_REPLY>& reply, TagAnswer& answer) {
  const std::int16_t result = rf_apdu_trn(handle, 0, 0, 0, kTagCommandLength, command.data(), reply.data());
  if (result != status::kOk) return result;
  const std::size_t length = library_state().last_reply_length;
  if (length > kTagReplyRoom) return status::kReplyTooLong;
  if (length < kTagAnswerAt) return status::kReplyTooShort;
  const std::size_t n = reply[kTagAnswerAt - 1];
  if (n > kTagAnswerLargest) return status::kReplyTooLong;
  if (n < kTagAnswerSmallest || kTagAnswerAt + n > length) return status::kReplyTooShort;
  answer = std::span(reply).subspan(kTagAnswerAt, n);
  return answer[0] == command[0] ? status::kOk : status::kWrongEcho;
}

// The tag's status byte: its low four bits say whether the operation was
// done; the high four bits carry no error.
std::int16_t tag_status_rule(std::int32_t handle, const TagCommand& command) {
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> reply{};
  TagAnswer answer;
  if (const std::int16_t s = tag_exchange(handle, command, reply, answer); s != status::kOk) return s;
  return (answer[1] & 0x0F) == 0 ? status::kOk : answer[1];
}

// ---- SRIX4K ----------------------------------------------------------------

// Every SRIX4K reply fits 20 bytes; those the caller gets bytes of must bring them.
constexpr std::size_t kSrixRoom = 20;
constexpr Command kSrixPoll{0x67, 0, at_least(1, kSrixRoom), "srix4k_poll"};
constexpr Command kSrixSelect{0x68, 2, at_least(1, kSrixRoom), "srix4k_select"};
constexpr Command kSrixCompletion{0x68, 1, up_to(kSrixRoom), "srix4k_completion"};
constexpr Command kSrixResetToInventory{0x68, 1, up_to(kSrixRoom), "srix4k_reset_to_inventory"};
constexpr Command kSrixRead{0x68, 2, at_least(4, kSrixRoom), "srix4k_read"};
constexpr Command kSrixWrite{0x68, 6, up_to(kSrixRoom), "srix4k_write"};
constexpr Command kSrixGetUid{0x68, 1, at_least(8, kSrixRoom), "srix4k_getuid"};

constexpr std::uint8_t kSrixReadBlock = 0x08;
constexpr std::uint8_t kSrixWriteBlock = 0x09;
constexpr std::uint8_t kSrixGetUidCode = 0x0B;
constexpr std::uint8_t kSrixResetToInventoryCode = 0x0C;
constexpr std::uint8_t kSrixSelectCode = 0x0E;
constexpr std::uint8_t kSrixCompletionCode = 0x0F;
constexpr std::size_t kSrixBlockSize = 4;
constexpr std::size_t kSrixUidSize = 8;

// The reply is not passed back, but it must fit the command's room.
std::int16_t status_only(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload) {
  Reply reply;
  return run_examined(handle, command, payload, reply);
}

// ---- AT080 -----------------------------------------------------------------

// A command whose reply must echo its code, and what a mismatch returns.
struct EchoCommand {
  Command command;
  std::int16_t mismatch;
};

// Replies fit 5 bytes (10 or 17 where the table says so); an echo is the
// first byte, data the first bytes.
// clang-format off
constexpr Command kAt080Request{0x70, 0, at_least(4, 5), "at080_request"};
constexpr EchoCommand kAt080Authen{{0x73, 11, at_least(1, 5), "at080_authen"}, status::kAt080Authen};
constexpr Command kAt080Read{0x74, 1, at_least(16, 17), "at080_read"};
constexpr EchoCommand kAt080Write{{0x75, 17, at_least(1, 5), "at080_write"}, status::kAt080Write};
constexpr EchoCommand kAt080WriteValue{{0x76, 6, at_least(1, 5), "at080_write_val"}, status::kAt080WriteVal};
constexpr Command kAt080ReadValue{0x77, 2, at_least(4, 10), "at080_read_val"};
constexpr EchoCommand kAt080Decrement{{0x78, 6, at_least(1, 5), "at080_decrement"}, status::kAt080Decrement};
constexpr EchoCommand kAt080Increment{{0x79, 6, at_least(1, 5), "at080_increment"}, status::kAt080Increment};
constexpr Command kAt080CommonDecrement{0x7A, 6, at_least(4, 5), "at080_common_decrement"};
constexpr EchoCommand kAt080Commit{{0x7B, 0, at_least(1, 5), "at080_commit"}, status::kAt080Commit};
constexpr EchoCommand kAt080Halt{{0x7C, 0, at_least(1, 5), "at080_halt"}, status::kAt080Halt};
constexpr EchoCommand kAt080WriteKey{{0x7D, 5, at_least(1, 10), "at080_write_key"}, status::kAt080WriteKey};
constexpr EchoCommand kAt080WriteAfi{{0x7E, 4, at_least(1, 10), "at080_write_afi"}, status::kAt080WriteAfi};
// clang-format on

constexpr std::size_t kAt080BlockSize = 16;
constexpr std::size_t kAt080ValueSize = 4;
constexpr std::size_t kAt080SerialSize = 4;
constexpr std::size_t kAt080AuthenKeySize = 8;
constexpr std::size_t kAt080WriteKeySize = 4;

std::int16_t echo_command(std::int32_t handle, const EchoCommand& row, const PayloadBuilder& payload) {
  if (!payload.ok()) return status::kArgument;
  return run_echo(handle, row.command, payload.view(), row.command.code, row.mismatch);
}

// a, b and a 4-byte value: the payload of the value operations.
PayloadBuilder value_payload(std::uint8_t a, std::uint8_t b, const std::uint8_t* value) {
  PayloadBuilder payload;
  payload.byte(a).byte(b).bytes(value, kAt080ValueSize);
  return payload;
}

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

std::int16_t TAGPORT_CALL at88rf020_read(std::int32_t handle, std::uint8_t identifier, std::uint8_t page,
                                         std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  const TagCommand command = tag_command(identifier, TagOperation::Read, page, {});
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> reply{};
  TagAnswer answer;
  if (const std::int16_t s = tag_exchange(handle, command, reply, answer); s != status::kOk) return s;
  if (answer[1] != page) {
    // The tag's status in place of the page echo; a 0 there would read as
    // success with nothing copied.
    return answer[1] != 0 ? answer[1] : status::kWrongEcho;
  }
  std::copy(answer.begin() + 2, answer.end(), data);
  return status::kOk;
}

std::int16_t TAGPORT_CALL at88rf020_write(std::int32_t handle, std::uint8_t identifier, std::uint8_t page,
                                          const std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  return tag_status_rule(handle, tag_command(identifier, TagOperation::Write, page, std::span(data, 8)));
}

std::int16_t TAGPORT_CALL at88rf020_lock(std::int32_t handle, std::uint8_t identifier, const std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  return tag_status_rule(handle, tag_command(identifier, TagOperation::Lock, 0, std::span(data, 4)));
}

std::int16_t TAGPORT_CALL at88rf020_check(std::int32_t handle, std::uint8_t identifier, const std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  return tag_status_rule(handle, tag_command(identifier, TagOperation::Check, 0, std::span(data, 8)));
}

std::int16_t TAGPORT_CALL at88rf020_deselect(std::int32_t handle, std::uint8_t identifier) {
  return tag_status_rule(handle, tag_command(identifier, TagOperation::Deselect, 0, {}));
}

std::int16_t TAGPORT_CALL at88rf020_count(std::int32_t handle, std::uint8_t identifier, const std::uint8_t* data) {
  if (data == nullptr) return status::kArgument;
  return tag_status_rule(handle, tag_command(identifier, TagOperation::Count, 0, std::span(data, 6)));
}

std::int16_t TAGPORT_CALL srix4k_poll(std::int32_t handle, std::uint8_t* chip_id) {
  return run_front(handle, kSrixPoll, {}, chip_id, 1);
}

std::int16_t TAGPORT_CALL srix4k_select(std::int32_t handle, std::uint8_t chip_id) {
  const std::array<std::uint8_t, 2> payload = {kSrixSelectCode, chip_id};
  return run_echo(handle, kSrixSelect, payload, chip_id, status::kSrix4kSelect);
}

std::int16_t TAGPORT_CALL srix4k_completion(std::int32_t handle) {
  const std::array<std::uint8_t, 1> payload = {kSrixCompletionCode};
  return status_only(handle, kSrixCompletion, payload);
}

std::int16_t TAGPORT_CALL srix4k_reset_to_inventory(std::int32_t handle) {
  const std::array<std::uint8_t, 1> payload = {kSrixResetToInventoryCode};
  return status_only(handle, kSrixResetToInventory, payload);
}

std::int16_t TAGPORT_CALL srix4k_read(std::int32_t handle, std::uint8_t block, std::uint8_t* data) {
  const std::array<std::uint8_t, 2> payload = {kSrixReadBlock, block};
  return run_front(handle, kSrixRead, payload, data, kSrixBlockSize);
}

std::int16_t TAGPORT_CALL srix4k_write(std::int32_t handle, std::uint8_t block, const std::uint8_t* data) {
  PayloadBuilder payload;
  payload.byte(kSrixWriteBlock).byte(block).bytes(data, kSrixBlockSize);
  if (!payload.ok()) return status::kArgument;
  return status_only(handle, kSrixWrite, payload.view());
}

std::int16_t TAGPORT_CALL srix4k_getuid(std::int32_t handle, std::uint8_t* uid) {
  const std::array<std::uint8_t, 1> payload = {kSrixGetUidCode};
  return run_front(handle, kSrixGetUid, payload, uid, kSrixUidSize);
}

std::int16_t TAGPORT_CALL at080_request(std::int32_t handle, std::uint8_t* serial) {
  return run_front(handle, kAt080Request, {}, serial, kAt080SerialSize);
}

std::int16_t TAGPORT_CALL at080_authen(std::int32_t handle, std::uint16_t value, std::uint8_t b,
                                       const std::uint8_t* key) {
  PayloadBuilder payload;
  payload.u16_low_first(value).byte(b).bytes(key, kAt080AuthenKeySize);
  return echo_command(handle, kAt080Authen, payload);
}

std::int16_t TAGPORT_CALL at080_read(std::int32_t handle, std::uint8_t block, std::uint8_t* data) {
  const std::array<std::uint8_t, 1> payload = {block};
  return run_front(handle, kAt080Read, payload, data, kAt080BlockSize);
}

std::int16_t TAGPORT_CALL at080_write(std::int32_t handle, std::uint8_t block, const std::uint8_t* data) {
  PayloadBuilder payload;
  payload.byte(block).bytes(data, kAt080BlockSize);
  return echo_command(handle, kAt080Write, payload);
}

std::int16_t TAGPORT_CALL at080_write_val(std::int32_t handle, std::uint8_t a, std::uint8_t b,
                                          const std::uint8_t* value) {
  return echo_command(handle, kAt080WriteValue, value_payload(a, b, value));
}

std::int16_t TAGPORT_CALL at080_read_val(std::int32_t handle, std::uint8_t a, std::uint8_t b, std::uint8_t* value) {
  const std::array<std::uint8_t, 2> payload = {a, b};
  return run_front(handle, kAt080ReadValue, payload, value, kAt080ValueSize);
}

std::int16_t TAGPORT_CALL at080_decrement(std::int32_t handle, std::uint8_t a, std::uint8_t b,
                                          const std::uint8_t* amount) {
  return echo_command(handle, kAt080Decrement, value_payload(a, b, amount));
}

std::int16_t TAGPORT_CALL at080_increment(std::int32_t handle, std::uint8_t a, std::uint8_t b,
                                          const std::uint8_t* amount) {
  return echo_command(handle, kAt080Increment, value_payload(a, b, amount));
}

std::int16_t TAGPORT_CALL at080_common_decrement(std::int32_t handle, std::uint8_t a, std::uint8_t b,
                                                 const std::uint8_t* amount, std::uint8_t* result) {
  const PayloadBuilder payload = value_payload(a, b, amount);
  if (!payload.ok()) return status::kArgument;
  return run_front(handle, kAt080CommonDecrement, payload.view(), result, kAt080ValueSize);
}

std::int16_t TAGPORT_CALL at080_commit(std::int32_t handle) {
  return echo_command(handle, kAt080Commit, PayloadBuilder{});
}

std::int16_t TAGPORT_CALL at080_halt(std::int32_t handle) { return echo_command(handle, kAt080Halt, PayloadBuilder{}); }

std::int16_t TAGPORT_CALL at080_write_key(std::int32_t handle, std::uint8_t b, const std::uint8_t* key) {
  PayloadBuilder payload;
  payload.byte(b).bytes(key, kAt080WriteKeySize);
  return echo_command(handle, kAt080WriteKey, payload);
}

std::int16_t TAGPORT_CALL at080_write_afi(std::int32_t handle, std::uint16_t value, std::uint8_t c, std::uint8_t d) {
  PayloadBuilder payload;
  payload.u16_low_first(value).byte(c).byte(d);
  return echo_command(handle, kAt080WriteAfi, payload);
}

}  // extern "C"
