// Whatever a reader answers an ISO 15693 command with, through each of the
// library's reply checks and unpackers, into areas of exactly their
// documented room (so that a byte written past one is caught).
//
// Input: [entry length (also the data length a block list asks for)] reply bytes...
//
// Whatever comes: no crash, nothing read past the reply or written past the
// area, the area untouched unless the status is 0, and on 0 a length byte
// that matches what was written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "tagport.h"
#include "vicinity_reply.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

// Runs `unpack` into a heap area of `room` bytes filled with kUntouched.
template <typename Unpack>
void into_area(std::size_t room, Unpack unpack, bool counted) {
  std::vector<std::uint8_t> area(room, kUntouched);
  const std::int16_t status = unpack(std::span<std::uint8_t>(area));
  if (status != 0) {
    if (std::any_of(area.begin(), area.end(), [](std::uint8_t b) { return b != kUntouched; })) std::abort();
    return;
  }
  if (counted && area[0] >= room) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t entry = data[0];
  // An exact copy on the heap: reading one byte past the reply is caught.
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  const std::span<const std::uint8_t> reply(bytes);
  namespace v = tagport::vicinity;

  v::status_check(reply);
  v::error_flag_check(reply);
  v::entry_check(reply);
  into_area(
      TAGPORT_INVENTORY_ROOM, [&](auto out) { return v::inventory_one_slot(reply, out); }, true);
  into_area(
      TAGPORT_INVENTORY_ROOM, [&](auto out) { return v::inventory_sixteen_slots(reply, out); }, true);
  into_area(
      TAGPORT_MAX_REPLY, [&](auto out) { return v::inventory_read_one_slot(reply, entry, out); }, false);
  into_area(
      TAGPORT_MAX_REPLY, [&](auto out) { return v::inventory_read_sixteen_slots(reply, entry, out); }, false);
  into_area(
      TAGPORT_SYSINFO_ROOM, [&](auto out) { return v::system_information(reply, out); }, true);
  into_area(
      TAGPORT_MAX_REPLY, [&](auto out) { return v::data_after_head(reply, entry, out); }, true);
  into_area(
      TAGPORT_EAS_ROOM, [&](auto out) { return v::eas_sequence(reply, out); }, false);
  const std::array<std::uint8_t, 4> written = {0x42, 0x4F, 0x4F, 0x4B};
  v::compare_read_back(reply, written);
  return 0;
}
