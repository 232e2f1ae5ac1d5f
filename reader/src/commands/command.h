// SPDX-License-Identifier: MIT
// Reader commands as data. Most exports are one exchange: a command code, a
// payload and a reply of a known shape that either lands in the caller's
// buffer or is discarded. A row says all of that once, with the name the
// frame trace shows; the export checks its arguments, builds the payload and
// runs the row, and the exchange refuses a reply whose length the row does
// not allow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "commands/exchange.h"

namespace tagport {

// The most data a reply can carry: its length byte allows no more (the
// serial link carries less).
inline constexpr std::size_t kWholeReply = 255;

// How long a good reply is: at least `shortest` and at most `room` data
// bytes. A shorter reply is refused with TAGPORT_E_REPLY_TOO_SHORT, a longer
// one with TAGPORT_E_REPLY_TOO_LONG, and the caller's buffers stay untouched.
struct ReplyShape {
  std::size_t shortest;
  std::size_t room;
  // Not passed back: the reply goes, whatever its length, to the library's
  // scratch area.
  bool discarded = false;
};

inline constexpr ReplyShape kDiscarded{0, kWholeReply, true};
// The reply is the caller's N bytes, all of them (a block, a serial number).
constexpr ReplyShape exactly(std::size_t bytes) { return {bytes, bytes}; }
// The caller gets the named bytes at the reply's front; whatever follows, up
// to `room` bytes in all, is not looked at.
constexpr ReplyShape at_least(std::size_t bytes, std::size_t room = kWholeReply) { return {bytes, room}; }
// A reply whose length varies (a status text, an answer to reset, an APDU
// answer): anything up to `room` bytes, passed back whole.
constexpr ReplyShape up_to(std::size_t room) { return {0, room}; }
// The most a command frame's length byte can announce.
inline constexpr std::size_t kMaxPayload = 255;

// How long a row's payload is: exactly `min` bytes (a plain number converts
// to that), or anything from `min` to `max` bytes for the commands that
// carry the caller's data.
struct PayloadLength {
  constexpr PayloadLength(std::uint8_t exact) : min(exact), max(exact) {}  // NOLINT: a row's plain length
  constexpr PayloadLength(std::uint8_t shortest, std::uint8_t longest) : min(shortest), max(longest) {}
  // How many of the caller's bytes may follow the fixed part: the largest n
  // of a transmit command.
  constexpr std::uint8_t data() const { return static_cast<std::uint8_t>(max - min); }
  std::uint8_t min;
  std::uint8_t max;
};

// A payload of `min` fixed bytes followed by up to `data` bytes of the caller's.
constexpr PayloadLength payload_up_to(std::uint8_t fixed, std::uint8_t data) {
  return PayloadLength(fixed, static_cast<std::uint8_t>(fixed + data));
}

struct Command {
  std::uint8_t code;
  PayloadLength payload;
  ReplyShape reply;
  std::string_view name;  // the export, or the command, as the trace names it

  constexpr CommandId id() const { return {code, name}; }
};

// One exchange for a row. `reply` is the caller's buffer (room: the row's
// reply room) or null for a discarded reply. Refuses, with -48 and before
// sending, a null reply buffer on a row that passes its reply back and a
// payload whose length the row does not allow.
std::int16_t run(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                 std::uint8_t* reply = nullptr);

// One exchange for a row whose caller gets the first `count` bytes of the
// reply (count at most the row's shortest reply, so that every good reply
// has them). `out` is written only on status 0; a null `out` or a count
// above the shortest reply gives -48, nothing sent.
std::int16_t run_front(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                       std::uint8_t* out, std::size_t count);

// A reply the library examines before the caller gets anything (an echo, a
// status byte inside the data, a length it unpacks): its bytes (zero beyond
// the reply) and how many the reader sent.
struct Reply {
  std::array<std::uint8_t, kWholeReply> bytes{};
  std::size_t length = 0;
  std::span<const std::uint8_t> view() const { return std::span(bytes).first(length); }
};

// One exchange whose reply lands in `reply` (zero beyond it), in the row's
// shape. A payload the row does not allow gives -48, nothing sent.
std::int16_t run_examined(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                          Reply& reply);

// One exchange whose reply must begin with `echo` (the command code, or an
// identifier the command named): on status 0 a first byte that differs gives
// `mismatch`. The row's reply brings at least that byte.
std::int16_t run_echo(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                      std::uint8_t echo, std::int16_t mismatch);

// The row with the reply shape of this call, for commands whose reply is as
// long as the caller asked.
constexpr Command with_reply(Command command, ReplyShape reply) {
  command.reply = reply;
  return command;
}

// Rows whose payload is a fixed head (argument bytes) followed by the
// caller's length byte n and n data bytes. The row's payload length says how
// long the head is (its minimum, less the length byte) and the largest n;
// a longer n, or null data with n > 0, gives -48 before the data are read.
std::int16_t run_counted(std::int32_t handle, const Command& command, std::span<const std::uint8_t> head,
                         std::uint8_t n, const std::uint8_t* data, std::uint8_t* reply = nullptr);

// The same shape when the caller lays it out in one buffer: `header` bytes,
// the length byte n and n data bytes, sent as they lie. A null buffer gives
// -48, nothing sent.
std::int16_t run_framed(std::int32_t handle, const Command& command, std::size_t header, const std::uint8_t* buffer,
                        std::uint8_t* reply);

// Builds a payload in place, for commands whose payload is not one fixed
// array: header bytes, numbers in either byte order, the caller's data.
// Holds at most kMaxPayload bytes; adding past that marks the payload as
// overflowed (and adds nothing), which the export turns into -48.
class PayloadBuilder {
 public:
  PayloadBuilder& byte(std::uint8_t value);
  PayloadBuilder& bytes(std::span<const std::uint8_t> values);
  // `count` bytes from a caller's pointer; a null pointer with count > 0
  // marks the payload as bad, like an overflow.
  PayloadBuilder& bytes(const std::uint8_t* values, std::size_t count);
  PayloadBuilder& u16_low_first(std::uint16_t value);
  PayloadBuilder& u16_high_first(std::uint16_t value);
  PayloadBuilder& u32_low_first(std::uint32_t value);
  PayloadBuilder& u32_high_first(std::uint32_t value);

  bool ok() const { return ok_; }
  std::span<const std::uint8_t> view() const { return std::span(bytes_).first(size_); }

 private:
  std::array<std::uint8_t, kMaxPayload> bytes_{};
  std::size_t size_ = 0;
  bool ok_ = true;
};

}  // namespace tagport
