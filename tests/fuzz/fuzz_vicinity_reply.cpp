// SPDX-License-Identifier: MIT
// Whatever a reader answers an ISO 15693 command with, through each of the
// library's reply checks and unpackers, into areas of exactly their
// documented room (so that a byte written past one is caught).
//
// Input: [entry length (also the data length a block list asks for)] reply bytes...
//
// Whatever comes: no crash, nothing read past the reply or written past the
// area, the area untouched unless the status is 0, and on 0 a length byte
// that accounts for exactly the bytes written: some count themselves (the
// sixteen-slot inventory: 10 for one card, 145 for sixteen, the whole room),
// others count only the bytes after them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "encoding/vicinity_reply.h"
#include "tagport.h"

namespace {

// What the first byte of an area says about the bytes written.
enum class Length {
  CountsItself,   // the bytes written, itself included
  CountsTheRest,  // the bytes written after it
  Fixed,          // no length byte: always `fixed` bytes
};

struct Area {
  std::size_t room;
  Length length;
  std::size_t fixed = 0;
};

// How far an unpack wrote into its area: run twice over areas filled with
// two different bytes, a byte was written where both runs agree.
template <typename Unpack>
void into_area(const Area& area, Unpack unpack) {
  constexpr std::array<std::uint8_t, 2> kFills = {0xA5, 0x5A};
  std::array<std::vector<std::uint8_t>, 2> runs;
  std::array<std::int16_t, 2> statuses{};
  for (std::size_t i = 0; i < kFills.size(); ++i) {
    runs[i].assign(area.room, kFills[i]);
    statuses[i] = unpack(std::span<std::uint8_t>(runs[i]));
  }
  if (statuses[0] != statuses[1]) std::abort();
  if (statuses[0] != 0) {
    for (std::size_t i = 0; i < kFills.size(); ++i) {
      if (std::any_of(runs[i].begin(), runs[i].end(), [&](std::uint8_t b) { return b != kFills[i]; })) std::abort();
    }
    return;
  }
  std::size_t written = 0;
  for (std::size_t i = 0; i < area.room; ++i) {
    if (runs[0][i] == runs[1][i]) written = i + 1;
  }
  std::size_t said = area.fixed;
  if (area.length == Length::CountsItself) said = runs[0][0];
  if (area.length == Length::CountsTheRest) said = 1 + std::size_t{runs[0][0]};
  if (written != said || said > area.room) std::abort();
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
  const Area inventory{TAGPORT_INVENTORY_ROOM, Length::CountsTheRest};
  const Area sixteen_slot_inventory{TAGPORT_INVENTORY_ROOM, Length::CountsItself};
  const Area reply_data{TAGPORT_MAX_REPLY, Length::CountsTheRest};
  into_area(inventory, [&](auto out) { return v::inventory_one_slot(reply, out); });
  into_area(sixteen_slot_inventory, [&](auto out) { return v::inventory_sixteen_slots(reply, out); });
  into_area(reply_data, [&](auto out) { return v::inventory_read_one_slot(reply, entry, out); });
  into_area(reply_data, [&](auto out) { return v::inventory_read_sixteen_slots(reply, entry, out); });
  into_area({TAGPORT_SYSINFO_ROOM, Length::CountsTheRest}, [&](auto out) { return v::system_information(reply, out); });
  into_area(reply_data, [&](auto out) { return v::data_after_head(reply, entry, out); });
  into_area({TAGPORT_EAS_ROOM, Length::Fixed, TAGPORT_EAS_ROOM}, [&](auto out) { return v::eas_sequence(reply, out); });
  const std::array<std::uint8_t, 4> written = {0x42, 0x4F, 0x4F, 0x4B};
  v::compare_read_back(reply, written);
  return 0;
}
