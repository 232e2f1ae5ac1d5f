/*
 * Runs one command row as one exchange, with the reply going either to the library's scratch area
 * or to the caller's buffer.
 */
#include "command.h"

#include <cassert>

#include "link.h"
#include "state.h"
#include "status.h"

namespace tagport {

std::int16_t run(std::int32_t handle, const Command& command, std::span<const std::uint8_t> payload,
                 std::uint8_t* reply) {
  // Only debug builds check the payload length against the row.
  assert(payload.size() == command.payload_length);
  if (command.reply_room == kDiscard) return exchange(handle, command.code, payload, reply_scratch());
  // A row that passes its reply back needs the caller's buffer of reply_room bytes.
  if (reply == nullptr) return status::kArgument;
  return exchange(handle, command.code, payload, std::span(reply, command.reply_room));
}

}  // namespace tagport
