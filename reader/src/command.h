// Reader commands as data. Most exports are one exchange: a command code, a
// payload and a reply that either lands in the caller's buffer (with a known
// room) or is discarded. A row says all of that once; the export checks its
// arguments, builds the payload and runs the row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport {

// The reply is not passed back: it goes to the library's scratch area.
inline constexpr std::size_t kDiscard = 0;
// The room of a reply that is passed back whole, whatever its length: the
// reply's length byte allows no more (the serial link carries less).
inline constexpr std::size_t kWholeReply = 255;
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
  std::size_t reply_room;  // bytes the caller's buffer must hold; kDiscard: reply goes to the library scratch
};

// One exchange for a row. `reply` is the caller's buffer (reply_room bytes)
// or null for a discarded reply. Refuses, with -48 and before sending, a null
// reply buffer on a row that passes its reply back and a payload whose
// length the row does not allow.
std::int16_t run(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                 std::uint8_t* reply = nullptr);

// One exchange for a row whose caller gets a fixed part of the reply: the
// reply lands in a zeroed area of reply_room bytes (a longer reply is refused
// with TAGPORT_E_REPLY_TOO_LONG), and on status 0 its first `count` bytes go
// to `out` (zeros where the reply was shorter). `out` is written only on
// status 0; a null `out` or a count above reply_room gives -48, nothing sent.
std::int16_t run_copy_front(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                            std::uint8_t* out, std::size_t count);

// A reply the library examines before the caller gets anything (an echo, a
// status byte inside the data, a length it unpacks): its bytes (zero beyond
// the reply) and how many the reader sent.
struct Reply {
  std::array<std::uint8_t, kWholeReply> bytes{};
  std::size_t length = 0;
  std::span<const std::uint8_t> view() const { return std::span(bytes).first(length); }
};

// One exchange whose reply lands in `reply`, in a room of the row's
// reply_room bytes (a longer reply is refused with TAGPORT_E_REPLY_TOO_LONG).
// A payload the row does not allow gives -48, nothing sent.
std::int16_t run_examined(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                          Reply& reply);

// One exchange whose reply must begin with `echo` (the command code, or an
// identifier the command named): on status 0 a first byte that differs gives
// `mismatch`, and a reply without a first byte TAGPORT_E_REPLY_TOO_SHORT.
std::int16_t run_echo(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                      std::uint8_t echo, std::int16_t mismatch);

// The row with another reply room, for commands whose room is the count the
// caller asked for.
constexpr Command with_reply_room(Command command, std::size_t room) {
  command.reply_room = room;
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
