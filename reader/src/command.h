// Reader commands as data. Most exports are one exchange: a command code, a
// payload of fixed length and a reply that either lands in the caller's
// buffer (with a fixed room) or is discarded. A row says all of that once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tagport {

inline constexpr std::size_t kDiscard = 0;

struct Command {
  std::uint8_t code;
  std::uint8_t payload_length;
  std::size_t reply_room;  // bytes the caller's buffer must hold; kDiscard: reply goes to the library scratch
};

// One exchange for a row. `reply` is the caller's buffer (reply_room bytes)
// or null for a discarded reply. Refuses a null reply buffer on a row that
// passes its reply back with -48, before sending.
std::int16_t run(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                 std::uint8_t* reply = nullptr);

}  // namespace tagport
