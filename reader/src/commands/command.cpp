// SPDX-License-Identifier: MIT
#include "commands/command.h"

#include <algorithm>

#include "commands/exchange.h"
#include "link/state.h"
#include "status.h"

namespace tagport {

namespace {

// Passes lengths from min to max inclusive; a fixed-length row has min equal to max, so only that
// exact length passes.
bool payload_allowed(const Command& command, std::span<const std::uint8_t> payload) {
  return payload.size() >= command.payload.min && payload.size() <= command.payload.max;
}

}  // namespace

std::int16_t run(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                 std::uint8_t* reply) {
  if (!payload_allowed(command, payload)) return status::kArgument;
  // A discarded reply still needs room; it lands in the library's shared scratch area, and the
  // row's room is not used.
  if (command.reply.discarded) return exchange(handle, command.id(), payload, reply_scratch());
  if (reply == nullptr) return status::kArgument;
  return exchange(handle, command.id(), payload, std::span(reply, command.reply.room), command.reply.shortest);
}

std::int16_t run_front(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                       std::uint8_t* out, std::size_t count) {
  // count is bounded by the row's shortest reply, not its room; bytes past a shorter reply stay
  // zero because run_examined zero-fills the area.
  if (out == nullptr || count > command.reply.shortest) return status::kArgument;
  Reply reply;
  const std::int16_t result = run_examined(handle, command, payload, reply);
  // out is written only on success.
  if (result == status::kOk) std::copy_n(reply.bytes.begin(), count, out);
  return result;
}

std::int16_t run_examined(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                          Reply& reply) {
  // A discarded row examined here gets all of reply.bytes as its room.
  const std::size_t room = command.reply.discarded ? reply.bytes.size() : command.reply.room;
  // A room larger than reply.bytes would run past the array, so it is refused before anything is
  // sent.
  if (!payload_allowed(command, payload) || room > reply.bytes.size()) return status::kArgument;
  // Zeroed first, so bytes beyond a short reply read as zero and a failed exchange leaves length
  // 0.
  reply.bytes.fill(0);
  reply.length = 0;
  const std::int16_t result =
      exchange(handle, command.id(), payload, std::span(reply.bytes).first(room), command.reply.shortest);
  // exchange leaves the reply's length in library_state(), and it is read straight after the call.
  if (result == status::kOk) reply.length = library_state().last_reply_length;
  return result;
}

std::int16_t run_echo(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                      std::uint8_t echo, std::int16_t mismatch) {
  Reply reply;
  const std::int16_t result = run_examined(handle, command, payload, reply);
  if (result != status::kOk) return result;
  // A successful but empty reply has no first byte to compare.
  if (reply.length == 0) return status::kReplyTooShort;
  return reply.bytes[0] == echo ? status::kOk : mismatch;
}

std::int16_t run_counted(std::int32_t handle, const Command& command, std::span<const std::uint8_t> head,
                         std::uint8_t n, const std::uint8_t* data, std::uint8_t* reply) {
  // The row's min counts the head plus the length byte: min 3 and max 19 want a two-byte head and
  // allow n up to 16.
  if (head.size() + 1 != command.payload.min || n > command.payload.data()) return status::kArgument;
  PayloadBuilder payload;
  // A null data pointer with n > 0 marks the builder bad instead of being read.
  payload.bytes(head).byte(n).bytes(data, n);
  if (!payload.ok()) return status::kArgument;
  return run(handle, command, payload.view(), reply);
}

std::int16_t run_framed(std::int32_t handle, const Command& command, std::size_t header, const std::uint8_t* buffer,
                        std::uint8_t* reply) {
  // Refusing header at or above kMaxPayload keeps the length byte buffer[header] within a
  // payload's reach; with header 2, the head is bytes 0 and 1, n is byte 2 and the data start at
  // byte 3.
  if (buffer == nullptr || header >= kMaxPayload) return status::kArgument;
  return run_counted(handle, command, std::span(buffer, header), buffer[header], buffer + header + 1, reply);
}

PayloadBuilder& PayloadBuilder::byte(std::uint8_t value) {
  // Once full, each further byte is dropped and ok_ cleared, while the bytes already added are
  // kept.
  if (size_ == bytes_.size()) {
    ok_ = false;
    return *this;
  }
  bytes_[size_++] = value;
  return *this;
}

PayloadBuilder& PayloadBuilder::bytes(std::span<const std::uint8_t> values) {
  // Compared against the remaining room, which cannot overflow because size_ never exceeds the
  // array size; a span that does not fit adds none of its bytes.
  if (values.size() > bytes_.size() - size_) {
    ok_ = false;
    return *this;
  }
  std::copy(values.begin(), values.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += values.size();
  return *this;
}

PayloadBuilder& PayloadBuilder::bytes(const std::uint8_t* values, std::size_t count) {
  // A zero count returns before the null check, so a null pointer with nothing to copy is
  // accepted.
  if (count == 0) return *this;
  if (values == nullptr) {
    ok_ = false;
    return *this;
  }
  return bytes(std::span(values, count));
}

// 0x1234 gives the bytes 34 12.
PayloadBuilder& PayloadBuilder::u16_low_first(std::uint16_t value) {
  return byte(static_cast<std::uint8_t>(value)).byte(static_cast<std::uint8_t>(value >> 8));
}

// 0x1234 gives the bytes 12 34.
PayloadBuilder& PayloadBuilder::u16_high_first(std::uint16_t value) {
  return byte(static_cast<std::uint8_t>(value >> 8)).byte(static_cast<std::uint8_t>(value));
}

// 0x12345678 gives the bytes 78 56 34 12.
PayloadBuilder& PayloadBuilder::u32_low_first(std::uint32_t value) {
  return u16_low_first(static_cast<std::uint16_t>(value)).u16_low_first(static_cast<std::uint16_t>(value >> 16));
}

// 0x12345678 gives the bytes 12 34 56 78.
PayloadBuilder& PayloadBuilder::u32_high_first(std::uint32_t value) {
  return u16_high_first(static_cast<std::uint16_t>(value >> 16)).u16_high_first(static_cast<std::uint16_t>(value));
}

}  // namespace tagport
