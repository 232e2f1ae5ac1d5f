// SPDX-License-Identifier: MIT
#include "tagsim/vicinity_family.h"

#include <algorithm>

#include "answers.h"

namespace tagsim {

namespace {

// The reader's own copy of its command codes.
constexpr std::uint8_t kIso15693 = 0x20;
constexpr std::uint8_t kTimeSlotSet = 0x10;
constexpr std::uint8_t kVicinityMode = 0x1A;

// ISO 15693 sub-commands.
constexpr std::uint8_t kInventory = 0x00;
constexpr std::uint8_t kSelect = 0x01;
constexpr std::uint8_t kResetToReady = 0x02;
constexpr std::uint8_t kStayQuiet = 0x03;
constexpr std::uint8_t kSystemInformation = 0x04;
constexpr std::uint8_t kReadBlocks = 0x05;
constexpr std::uint8_t kWriteBlocks = 0x06;
constexpr std::uint8_t kLockBlock = 0x07;
constexpr std::uint8_t kWriteAfi = 0x08;
constexpr std::uint8_t kWriteDsfid = 0x09;
constexpr std::uint8_t kLockDsfid = 0x0A;
constexpr std::uint8_t kBlockSecurity = 0x0B;
constexpr std::uint8_t kInventoryRead = 0x0C;
constexpr std::uint8_t kFastInventoryRead = 0x0D;
constexpr std::uint8_t kLockAfi = 0x0E;
constexpr std::uint8_t kSetEas = 0x10;
constexpr std::uint8_t kClearEas = 0x11;
constexpr std::uint8_t kAlarmEas = 0x12;
constexpr std::uint8_t kLockEas = 0x13;
constexpr std::uint8_t kWriteTwoBlocks = 0x14;
constexpr std::uint8_t kLockTwoBlocks = 0x15;

// Request flags.
constexpr std::uint8_t kFlagInventory = 0x04;
constexpr std::uint8_t kFlagSelect = 0x10;   // inventory: AFI present
constexpr std::uint8_t kFlagAddress = 0x20;  // inventory: one slot
constexpr std::uint8_t kFlagOption = 0x40;
constexpr std::uint8_t kManufacturerCode = 0x04;
constexpr std::size_t kUidSize = 8;

// Byte 0 of a reply head, and the one-byte mark of an inventory slot
// without an entry.
constexpr std::uint8_t kNoTag = 0x20;
constexpr std::uint8_t kCollision = 0x21;

// The tags' ISO 15693 error codes.
constexpr std::uint8_t kBlockUnavailable = 0x10;
constexpr std::uint8_t kAlreadyLocked = 0x11;
constexpr std::uint8_t kLocked = 0x12;

// The EAS sequence every tag answers an alarm with.
constexpr std::array<std::uint8_t, 32> kEasSequence = {0xA5, 0x5A, 0xC3, 0x3C, 0x96, 0x69, 0xF0, 0x0F, 0xA5, 0x5A, 0xC3,
                                                       0x3C, 0x96, 0x69, 0xF0, 0x0F, 0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96,
                                                       0x0F, 0xF0, 0x5A, 0xA5, 0x3C, 0xC3, 0x69, 0x96, 0x0F, 0xF0};

// Older set.
constexpr std::uint8_t kOldConfig = 0x01;
constexpr std::uint8_t kOldGetInfo = 0x02;
constexpr std::uint8_t kOldSetPort = 0x03;
constexpr std::uint8_t kOldGetPort = 0x04;
constexpr std::uint8_t kOldReadUnselected = 0x05;
constexpr std::uint8_t kOldAnticoll = 0x06;
constexpr std::uint8_t kOldRead = 0x07;
constexpr std::uint8_t kOldWrite = 0x08;
constexpr std::uint8_t kOldHalt = 0x09;
constexpr std::uint8_t kOldResetQuiet = 0x0A;
constexpr std::uint8_t kOldEas = 0x0B;
constexpr std::array<std::size_t, 8> kSlotCounts = {1, 4, 8, 16, 32, 64, 128, 256};
constexpr std::uint8_t kModuleVersion = 0x12;
constexpr std::size_t kLargestReply = 255;
constexpr std::size_t kConfigModeParameter = 2;

// What one tag makes of a command: its error code (0: done) and data.
struct Outcome {
  std::uint8_t error = 0;
  std::vector<std::uint8_t> data;
};

Outcome failed(std::uint8_t error) { return Outcome{error, {}}; }

std::vector<std::uint8_t> with_head(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out = {0, 0};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

bool blocks_exist(const VicinityTag& tag, std::size_t first, std::size_t count) {
  return first + count <= tag.blocks.size();
}

std::size_t inventory_slot(const VicinityTag& tag) { return tag.uid[0] & 0x0F; }

// A slot's entry: three zero bytes, then the data.
void add_entry(std::vector<std::uint8_t>& reply, std::span<const std::uint8_t> data) {
  reply.insert(reply.end(), {0, 0, 0});
  reply.insert(reply.end(), data.begin(), data.end());
}

// One slot (address flag) or sixteen, a tag's slot the low four bits of its
// UID. A slot with one tag holds its entry (three zero bytes, then the data);
// a slot without is one byte: kNoTag, kCollision or the tag's error code.
Response inventory_reply(std::uint8_t flags, const std::vector<VicinityTag*>& tags,
                         const std::function<Outcome(const VicinityTag&)>& entry_of) {
  std::vector<std::uint8_t> reply_data;
  const auto slot_answer = [&](const std::vector<VicinityTag*>& here, bool one_slot) {
    if (here.size() != 1) {
      reply_data.push_back(here.empty() ? kNoTag : kCollision);
      if (one_slot) reply_data.push_back(0);
      return;
    }
    const Outcome entry = entry_of(*here[0]);
    if (entry.error == 0) {
      add_entry(reply_data, entry.data);
    } else if (one_slot) {
      reply_data.insert(reply_data.end(), {0, 0, 1, entry.error});
    } else {
      reply_data.push_back(entry.error);
    }
  };
  if ((flags & kFlagAddress) != 0) {
    slot_answer(tags, true);
  } else {
    for (std::size_t slot = 0; slot < 16; ++slot) {
      std::vector<VicinityTag*> here;
      std::ranges::copy_if(tags, std::back_inserter(here),
                           [&](const VicinityTag* tag) { return inventory_slot(*tag) == slot; });
      slot_answer(here, false);
    }
  }
  if (reply_data.size() > kLargestReply) return answer(status::kBadArgument);
  return answer_data(std::move(reply_data));
}

// What an addressed command gives each tag it reaches: the request flags,
// its arguments (between the flags and the UID field) and its data (after
// the UID field), and the field (a select deselects the others).
struct TagRequest {
  std::uint8_t flags;
  std::span<const std::uint8_t> argument;
  std::span<const std::uint8_t> data;
  std::vector<VicinityTag>& field;
};

Outcome select_tag(VicinityTag& tag, const TagRequest& request) {
  for (VicinityTag& other : request.field) {
    if (other.state == VicinityTag::State::Selected) other.state = VicinityTag::State::Ready;
  }
  tag.state = VicinityTag::State::Selected;
  return {};
}

Outcome reset_tag_to_ready(VicinityTag& tag, const TagRequest&) {
  tag.state = VicinityTag::State::Ready;
  return {};
}

// Information flags 0x0F: DSFID, AFI, memory size (blocks - 1; blocks are 4
// bytes), IC reference.
Outcome tag_system_information(VicinityTag& tag, const TagRequest&) {
  std::vector<std::uint8_t> info = {0x0F};
  info.insert(info.end(), tag.uid.begin(), tag.uid.end());
  const auto memory_size = static_cast<std::uint8_t>(tag.blocks.size() - 1);
  info.insert(info.end(), {tag.dsfid, tag.afi, memory_size, tag.ic_reference});
  return {0, info};
}

// [first, count]: each block, after its lock state with the option flag.
Outcome read_tag_blocks(VicinityTag& tag, const TagRequest& request) {
  const std::size_t first = request.argument[0], count = request.argument[1];
  if (!blocks_exist(tag, first, count)) return failed(kBlockUnavailable);
  std::vector<std::uint8_t> out;
  for (std::size_t block = first; block < first + count; ++block) {
    if ((request.flags & kFlagOption) != 0) out.push_back(tag.locked[block] ? 1 : 0);
    out.insert(out.end(), tag.blocks[block].begin(), tag.blocks[block].end());
  }
  return {0, out};
}

// [first, count]: each block's lock state.
Outcome tag_block_security(VicinityTag& tag, const TagRequest& request) {
  const std::size_t first = request.argument[0], count = request.argument[1];
  if (!blocks_exist(tag, first, count)) return failed(kBlockUnavailable);
  std::vector<std::uint8_t> out;
  for (std::size_t block = first; block < first + count; ++block) out.push_back(tag.locked[block] ? 1 : 0);
  return {0, out};
}

// Nothing is written when one of the blocks is locked.
Outcome write_blocks(VicinityTag& tag, std::size_t first, std::size_t count, std::span<const std::uint8_t> data) {
  for (std::size_t block = first; block < first + count; ++block) {
    if (tag.locked[block]) return failed(kLocked);
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(data.begin() + 4 * static_cast<std::ptrdiff_t>(i), 4, tag.blocks[first + i].begin());
  }
  return {};
}

// [first, count], then 4 bytes a block.
Outcome write_tag_blocks(VicinityTag& tag, const TagRequest& request) {
  const std::size_t first = request.argument[0], count = request.argument[1];
  if (!blocks_exist(tag, first, count)) return failed(kBlockUnavailable);
  return write_blocks(tag, first, count, request.data);
}

// [first], then 8 bytes: two blocks from an even one.
Outcome write_two_tag_blocks(VicinityTag& tag, const TagRequest& request) {
  const std::size_t first = request.argument[0];
  if (!blocks_exist(tag, first, 2) || first % 2 != 0) return failed(kBlockUnavailable);
  return write_blocks(tag, first, 2, request.data);
}

// A lock that finds its first block locked already is refused.
Outcome lock_blocks(VicinityTag& tag, std::size_t first, std::size_t count) {
  if (!blocks_exist(tag, first, count)) return failed(kBlockUnavailable);
  if (tag.locked[first]) return failed(kAlreadyLocked);
  for (std::size_t block = first; block < first + count; ++block) tag.locked[block] = true;
  return {};
}

Outcome lock_tag_block(VicinityTag& tag, const TagRequest& request) { return lock_blocks(tag, request.argument[0], 1); }

Outcome lock_two_tag_blocks(VicinityTag& tag, const TagRequest& request) {
  return lock_blocks(tag, request.argument[0], 2);
}

Outcome write_tag_afi(VicinityTag& tag, const TagRequest& request) {
  if (tag.afi_locked) return failed(kLocked);
  tag.afi = request.argument[0];
  return {};
}

Outcome write_tag_dsfid(VicinityTag& tag, const TagRequest& request) {
  if (tag.dsfid_locked) return failed(kLocked);
  tag.dsfid = request.argument[0];
  return {};
}

Outcome lock_tag_afi(VicinityTag& tag, const TagRequest&) {
  if (tag.afi_locked) return failed(kAlreadyLocked);
  tag.afi_locked = true;
  return {};
}

Outcome lock_tag_dsfid(VicinityTag& tag, const TagRequest&) {
  if (tag.dsfid_locked) return failed(kAlreadyLocked);
  tag.dsfid_locked = true;
  return {};
}

}  // namespace

// The ISO 15693 commands for one tag (or every tag they reach): [sub, flags,
// arguments, UID field (8 bytes), data].
struct AddressedCommand {
  std::uint8_t sub;
  std::size_t arguments;
  // The data's length; write blocks carries 4 bytes for each block its
  // second argument counts.
  std::size_t data;
  // Select is an addressed command only.
  bool needs_address;
  // The answer carries data and reports a card's error in byte 1; the
  // others answer with the card's flags and error code.
  bool status_only;
  Outcome (*act)(VicinityTag& tag, const TagRequest& request);
};

namespace {

constexpr std::size_t kBlocksFollow = SIZE_MAX;

// clang-format off
constexpr AddressedCommand kAddressedCommands[] = {
    // sub                arguments  data           address  status only  act
    {kSelect,             0,         0,             true,    false,       select_tag},
    {kResetToReady,       0,         0,             false,   false,       reset_tag_to_ready},
    {kSystemInformation,  0,         0,             false,   true,        tag_system_information},
    {kReadBlocks,         2,         0,             false,   true,        read_tag_blocks},
    {kBlockSecurity,      2,         0,             false,   true,        tag_block_security},
    {kWriteBlocks,        2,         kBlocksFollow, false,   false,       write_tag_blocks},
    {kWriteTwoBlocks,     1,         8,             false,   false,       write_two_tag_blocks},
    {kLockBlock,          1,         0,             false,   false,       lock_tag_block},
    {kLockTwoBlocks,      1,         0,             false,   false,       lock_two_tag_blocks},
    {kWriteAfi,           1,         0,             false,   false,       write_tag_afi},
    {kWriteDsfid,         1,         0,             false,   false,       write_tag_dsfid},
    {kLockAfi,            0,         0,             false,   false,       lock_tag_afi},
    {kLockDsfid,          0,         0,             false,   false,       lock_tag_dsfid},
};
// clang-format on

// The payload's length for the command: sub-command, flags, arguments, the
// UID field, data.
std::size_t addressed_length(const AddressedCommand& command, std::span<const std::uint8_t> payload) {
  const std::size_t head = 2 + command.arguments + kUidSize;
  if (command.data != kBlocksFollow) return head + command.data;
  return payload.size() >= 4 ? head + 4u * payload[3] : head;
}

}  // namespace

VicinityTag vicinity_tag(const VicinityUid& uid, std::size_t blocks) {
  VicinityTag tag;
  tag.uid = uid;
  tag.blocks.assign(blocks, VicinityBlock{});
  tag.locked.assign(blocks, false);
  return tag;
}

std::vector<VicinityTag> demo_vicinity_tags() {
  std::vector<VicinityTag> tags;
  VicinityTag first = vicinity_tag({0x21, 0x43, 0x65, 0x87, 0x01, 0x50, 0x04, 0xE0});
  first.dsfid = 0x11;
  first.afi = 0x00;
  first.blocks[0] = {'B', 'O', 'O', 'K'};
  first.blocks[1] = {0x00, 0x00, 0x00, 0x01};
  first.locked[0] = true;
  tags.push_back(first);
  VicinityTag second = vicinity_tag({0x3A, 0x5C, 0x71, 0x9E, 0x02, 0x50, 0x04, 0xE0}, 32);
  second.dsfid = 0x22;
  second.afi = 0x07;
  second.ic_reference = 0x02;
  second.blocks[0] = {'C', 'A', 'S', 'E'};
  second.eas = true;
  tags.push_back(second);
  VicinityTag third = vicinity_tag({0x51, 0x2B, 0x0D, 0x4F, 0x03, 0x50, 0x04, 0xE0});
  third.dsfid = 0x33;
  third.afi = 0x07;
  third.blocks[0] = {'B', 'O', 'X', '3'};
  tags.push_back(third);
  return tags;
}

VicinityFamily::VicinityFamily(std::mutex& lock, const ReaderVariant& variant) : Family(lock), variant_(variant) {}

std::optional<Response> VicinityFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<VicinityFamily> kCommands[] = {
      {kIso15693, &VicinityFamily::iso},
      {kTimeSlotSet, &VicinityFamily::time_slots},
      {kVicinityMode, &VicinityFamily::vicinity_mode},
  };
  if (variant_ != ReaderVariant::Vicinity) return std::nullopt;
  return dispatch(*this, kCommands, command, payload);
}

// [1, mode]
std::optional<Response> VicinityFamily::vicinity_mode(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2 || payload[0] != 1) return answer(status::kBadArgument);
  mode_ = payload[1];
  return answer(status::kOk);
}

// ---- ISO 15693 ----------------------------------------------------------------

// [sub-command, ...]: the inventories, stay quiet and the EAS commands on
// their own, the commands for one tag through kAddressedCommands.
std::optional<Response> VicinityFamily::iso(std::span<const std::uint8_t> payload) {
  struct OwnCommand {
    std::uint8_t sub;
    std::size_t length;
    std::optional<Response> (VicinityFamily::*carry_out)(std::span<const std::uint8_t> payload);
  };
  static constexpr OwnCommand kOwnCommands[] = {
      {kInventory, 4, &VicinityFamily::inventory},
      {kInventoryRead, 7, &VicinityFamily::inventory_read},
      {kFastInventoryRead, 7, &VicinityFamily::inventory_read},
      {kStayQuiet, 2 + kUidSize, &VicinityFamily::stay_quiet},
      {kSetEas, 3, &VicinityFamily::eas},
      {kClearEas, 3, &VicinityFamily::eas},
      {kAlarmEas, 3, &VicinityFamily::eas},
      {kLockEas, 3, &VicinityFamily::eas},
  };
  if (payload.empty()) return answer(status::kBadArgument);
  const std::uint8_t sub = payload[0];
  if (const auto own = std::ranges::find(kOwnCommands, sub, &OwnCommand::sub); own != std::ranges::end(kOwnCommands)) {
    if (payload.size() != own->length) return answer(status::kBadArgument);
    return (this->*(own->carry_out))(payload);
  }
  const auto addressed_command = std::ranges::find(kAddressedCommands, sub, &AddressedCommand::sub);
  if (addressed_command == std::ranges::end(kAddressedCommands)) return answer(status::kUnknownCommand);
  if (payload.size() != addressed_length(*addressed_command, payload)) return answer(status::kBadArgument);
  return addressed(*addressed_command, payload);
}

std::vector<VicinityTag*> VicinityFamily::awake() {
  std::vector<VicinityTag*> tags;
  for (VicinityTag& tag : field_) {
    if (tag.state != VicinityTag::State::Quiet) tags.push_back(&tag);
  }
  return tags;
}

// Address flag: the tag with that UID, in any state. Select flag: the
// selected tag. Neither: every tag that is not quiet.
std::vector<VicinityTag*> VicinityFamily::answering(std::uint8_t flags, std::span<const std::uint8_t> uid) {
  std::vector<VicinityTag*> tags;
  for (VicinityTag& tag : field_) {
    bool answers = tag.state != VicinityTag::State::Quiet;
    if ((flags & kFlagAddress) != 0) answers = std::ranges::equal(tag.uid, uid);
    if ((flags & kFlagSelect) != 0) answers = answers && tag.state == VicinityTag::State::Selected;
    if (answers) tags.push_back(&tag);
  }
  return tags;
}

// The tags an inventory reaches: every tag not quiet, of the family `afi`
// when the request carries one (0: every family).
std::vector<VicinityTag*> VicinityFamily::inventoried(std::uint8_t flags, std::uint8_t afi) {
  std::vector<VicinityTag*> tags = awake();
  if ((flags & kFlagSelect) != 0 && afi != 0) {
    std::erase_if(tags, [&](const VicinityTag* tag) { return tag->afi != afi; });
  }
  return tags;
}

// [0x00, flags, AFI, mask length]: each entry the DSFID and the UID.
std::optional<Response> VicinityFamily::inventory(std::span<const std::uint8_t> payload) {
  const std::uint8_t flags = payload[1];
  if ((flags & kFlagInventory) == 0 || payload[3] != 0) return answer(status::kBadArgument);
  return inventory_reply(flags, inventoried(flags, payload[2]), [](const VicinityTag& tag) {
    Outcome entry{0, {tag.dsfid}};
    entry.data.insert(entry.data.end(), tag.uid.begin(), tag.uid.end());
    return entry;
  });
}

// [sub, flags, 0x04, AFI, mask length, first, count]: each entry the blocks
// (after the UID with the option flag). Only the manufacturer's tags answer.
std::optional<Response> VicinityFamily::inventory_read(std::span<const std::uint8_t> payload) {
  const std::uint8_t flags = payload[1];
  if ((flags & kFlagInventory) == 0 || payload[4] != 0) return answer(status::kBadArgument);
  const std::size_t first = payload[5];
  const std::size_t count = payload[6];
  std::vector<VicinityTag*> tags = inventoried(flags, payload[3]);
  if (payload[2] != kManufacturerCode) tags.clear();
  return inventory_reply(flags, tags, [&](const VicinityTag& tag) {
    if (!blocks_exist(tag, first, count)) return failed(kBlockUnavailable);
    Outcome entry;
    if ((flags & kFlagOption) != 0) entry.data.assign(tag.uid.begin(), tag.uid.end());
    for (std::size_t block = first; block < first + count; ++block) {
      entry.data.insert(entry.data.end(), tag.blocks[block].begin(), tag.blocks[block].end());
    }
    return entry;
  });
}

// [0x03, flags, UID]: the tag never answers this one, and goes quiet; the
// reader has nothing to report.
std::optional<Response> VicinityFamily::stay_quiet(std::span<const std::uint8_t> payload) {
  const std::uint8_t flags = payload[1];
  if ((flags & kFlagAddress) == 0) return answer(status::kBadArgument);
  for (VicinityTag* tag : answering(flags, payload.subspan(2, kUidSize))) tag->state = VicinityTag::State::Quiet;
  return answer_data({0, 0});
}

// The tags the request reaches each do what the command does; one tag
// answers, several collide.
Response VicinityFamily::addressed(const AddressedCommand& command, std::span<const std::uint8_t> payload) {
  const std::uint8_t flags = payload[1];
  if (command.needs_address && (flags & kFlagAddress) == 0) return answer(status::kBadArgument);
  const auto uid = payload.subspan(2 + command.arguments, kUidSize);
  const TagRequest request{flags, payload.subspan(2, command.arguments),
                           payload.subspan(2 + command.arguments + kUidSize), field_};
  std::vector<VicinityTag*> tags = answering(flags, uid);
  if (tags.empty()) return answer_data({kNoTag, 0});
  if (tags.size() > 1) {
    // Every tag does it (unless its answer would carry data); their answers collide.
    if (!command.status_only) {
      for (VicinityTag* tag : tags) command.act(*tag, request);
    }
    return answer_data({kCollision, 0});
  }
  const Outcome outcome = command.act(*tags[0], request);
  if (command.status_only) {
    if (outcome.error != 0) return answer_data({0, outcome.error});
    if (outcome.data.size() + 2 > kLargestReply) return answer(status::kBadArgument);
    return answer_data(with_head(outcome.data));
  }
  if (outcome.error != 0) return answer_data({0, 0, 1, outcome.error});
  return answer_data({0, 0, 0});
}

// [sub, flags, 0x04]: the selected tag (select flag) or every tag that is
// not quiet. An alarm comes from the tags whose EAS bit is set.
std::optional<Response> VicinityFamily::eas(std::span<const std::uint8_t> payload) {
  const std::uint8_t sub = payload[0];
  const std::uint8_t flags = payload[1] & kFlagSelect;
  std::vector<VicinityTag*> tags = payload[2] == kManufacturerCode ? answering(flags, {}) : std::vector<VicinityTag*>{};
  if (sub == kAlarmEas) {
    if (std::ranges::none_of(tags, [](const VicinityTag* tag) { return tag->eas; })) return answer_data({kNoTag, 0});
    std::vector<std::uint8_t> alarm;
    add_entry(alarm, kEasSequence);
    return answer_data(std::move(alarm));
  }
  if (tags.empty()) return answer_data({kNoTag, 0});
  std::uint8_t error = 0;
  for (VicinityTag* tag : tags) {
    if (sub == kLockEas) {
      error = tag->eas_locked ? kAlreadyLocked : 0;
      tag->eas_locked = true;
    } else if (tag->eas_locked) {
      error = kLocked;
    } else {
      tag->eas = sub == kSetEas;
    }
  }
  if (tags.size() > 1) return answer_data({kCollision, 0});
  if (error != 0) return answer_data({0, 0, 1, error});
  return answer_data({0, 0, 0});
}

// ---- Older time-slot set ------------------------------------------------------

std::optional<Response> VicinityFamily::time_slots(std::span<const std::uint8_t> payload) {
  static constexpr CommandRow<VicinityFamily> kTimeSlotCommands[] = {
      {kOldConfig, &VicinityFamily::old_config},
      {kOldGetInfo, &VicinityFamily::old_get_info},
      {kOldSetPort, &VicinityFamily::old_set_port},
      {kOldGetPort, &VicinityFamily::old_get_port},
      {kOldReadUnselected, &VicinityFamily::old_read_unselected},
      {kOldAnticoll, &VicinityFamily::old_anticoll},
      {kOldRead, &VicinityFamily::old_read},
      {kOldWrite, &VicinityFamily::old_write},
      {kOldHalt, &VicinityFamily::old_halt},
      {kOldResetQuiet, &VicinityFamily::old_reset_quiet},
      {kOldEas, &VicinityFamily::old_eas},
  };
  if (payload.empty()) return answer(status::kBadArgument);
  return dispatch(*this, kTimeSlotCommands, payload[0], payload).value_or(answer(status::kUnknownCommand));
}

// The older set's slot of a tag, among the slots of its last anticollision.
std::size_t VicinityFamily::old_slot_of(const VicinityTag& tag) const { return tag.uid[0] % old_slots_; }

// [0x01, parameter, value]; the mode parameter sets the vicinity mode too.
std::optional<Response> VicinityFamily::old_config(std::span<const std::uint8_t> payload) {
  if (payload.size() != 3) return answer(status::kBadArgument);
  if (payload[1] >= config_.size()) return answer_data({status::kBadArgument});
  config_[payload[1]] = payload[2];
  if (payload[1] == kConfigModeParameter) mode_ = payload[2];
  return answer_data({0});
}

std::optional<Response> VicinityFamily::old_get_info(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  return answer_data({kModuleVersion, mode_, static_cast<std::uint8_t>(field_.size())});
}

std::optional<Response> VicinityFamily::old_set_port(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return answer(status::kBadArgument);
  port_ = payload[1];
  return answer_data({port_});
}

std::optional<Response> VicinityFamily::old_get_port(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  return answer_data({port_});
}

// [0x05, flags, first, count]: the tags the anticollision did not select,
// in the slots the flags name (bit 0 must be set).
std::optional<Response> VicinityFamily::old_read_unselected(std::span<const std::uint8_t> payload) {
  if (payload.size() != 4) return answer(status::kBadArgument);
  if ((payload[1] & 1) == 0) return answer(status::kBadArgument);
  return old_read_slots(kSlotCounts[payload[1] >> 5], payload[2], payload[3], false);
}

// [0x07, first, count]: the selected tags, in the anticollision's slots.
std::optional<Response> VicinityFamily::old_read(std::span<const std::uint8_t> payload) {
  if (payload.size() != 3) return answer(status::kBadArgument);
  return old_read_slots(old_slots_, payload[1], payload[2], true);
}

// Each slot: a status byte (0, kNoTag, kCollision or the error code), then
// count blocks (zeros unless the status is 0).
Response VicinityFamily::old_read_slots(std::size_t slots, std::size_t first, std::size_t count, bool selected) {
  if (slots * (4 * count + 1) > kLargestReply) return answer(status::kBadArgument);
  std::vector<std::uint8_t> out;
  for (std::size_t slot = 0; slot < slots; ++slot) {
    std::vector<const VicinityTag*> here;
    for (const VicinityTag* tag : awake()) {
      if (tag->uid[0] % slots == slot && tag->old_selected == selected) here.push_back(tag);
    }
    std::vector<std::uint8_t> blocks(4 * count, 0);
    std::uint8_t slot_status = here.empty() ? kNoTag : kCollision;
    if (here.size() == 1) {
      slot_status = blocks_exist(*here[0], first, count) ? 0 : kBlockUnavailable;
      for (std::size_t i = 0; slot_status == 0 && i < count; ++i) {
        const auto& block = here[0]->blocks[first + i];
        std::copy(block.begin(), block.end(), blocks.begin() + 4 * static_cast<std::ptrdiff_t>(i));
      }
    }
    out.push_back(slot_status);
    out.insert(out.end(), blocks.begin(), blocks.end());
  }
  return answer_data(std::move(out));
}

// [0x06, flags]: the flags' slot count becomes the set's; bit 0 selects the
// tags found. Each slot: the tag's UID, 8 zero bytes when none answered, 8
// bytes 0xFF when several did.
std::optional<Response> VicinityFamily::old_anticoll(std::span<const std::uint8_t> payload) {
  if (payload.size() != 2) return answer(status::kBadArgument);
  old_slots_ = kSlotCounts[payload[1] >> 5];
  const bool select = (payload[1] & 1) != 0;
  if (old_slots_ * 8 > kLargestReply) return answer(status::kBadArgument);
  std::vector<std::uint8_t> out;
  for (std::size_t slot = 0; slot < old_slots_; ++slot) {
    std::vector<VicinityTag*> here;
    for (VicinityTag* tag : awake()) {
      if (old_slot_of(*tag) == slot) here.push_back(tag);
    }
    for (VicinityTag* tag : here) tag->old_selected = select && here.size() == 1;
    if (here.size() == 1) {
      out.insert(out.end(), here[0]->uid.begin(), here[0]->uid.end());
    } else {
      out.insert(out.end(), 8, here.empty() ? 0x00 : 0xFF);
    }
  }
  return answer_data(std::move(out));
}

// [0x08, flags, block, 4 bytes, slot mask]: each slot answers 0 (written),
// kNoTag (no selected tag there, or its mask bit clear), kCollision or the
// error code.
std::optional<Response> VicinityFamily::old_write(std::span<const std::uint8_t> payload) {
  const std::size_t mask_bytes = (old_slots_ + 7) / 8;
  if (payload.size() != 7 + mask_bytes) return answer(status::kBadArgument);
  const std::size_t block = payload[2];
  const auto mask = payload.subspan(7);
  std::vector<std::uint8_t> out;
  for (std::size_t slot = 0; slot < old_slots_; ++slot) {
    std::vector<VicinityTag*> here;
    for (VicinityTag* tag : awake()) {
      if (tag->old_selected && old_slot_of(*tag) == slot) here.push_back(tag);
    }
    const bool masked = (mask[slot / 8] >> (slot % 8) & 1) != 0;
    if (!masked || here.empty()) {
      out.push_back(kNoTag);
    } else if (here.size() > 1) {
      out.push_back(kCollision);
    } else if (!blocks_exist(*here[0], block, 1)) {
      out.push_back(kBlockUnavailable);
    } else if (here[0]->locked[block]) {
      out.push_back(kLocked);
    } else {
      std::copy_n(payload.begin() + 3, 4, here[0]->blocks[block].begin());
      out.push_back(0);
    }
  }
  return answer_data(std::move(out));
}

// [0x09, b, 4 bytes]: the selected tags whose first b UID bytes are those
// bytes go quiet; each slot answers 0 (halted there) or kNoTag.
std::optional<Response> VicinityFamily::old_halt(std::span<const std::uint8_t> payload) {
  if (payload.size() != 6 || payload[1] > 4) return answer(status::kBadArgument);
  const std::size_t compared = payload[1];
  std::vector<std::uint8_t> out(old_slots_, kNoTag);
  for (VicinityTag* tag : awake()) {
    const auto uid_part = std::span(tag->uid).first(compared);
    if (!tag->old_selected || !std::equal(uid_part.begin(), uid_part.end(), payload.begin() + 2)) continue;
    tag->state = VicinityTag::State::Quiet;
    tag->old_selected = false;
    out[old_slot_of(*tag)] = 0;
  }
  return answer_data(std::move(out));
}

std::optional<Response> VicinityFamily::old_reset_quiet(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  for (VicinityTag& tag : field_) {
    if (tag.state == VicinityTag::State::Quiet) tag.state = VicinityTag::State::Ready;
  }
  return answer_data({0});
}

// 1 when a tag that is not quiet has its EAS bit set.
std::optional<Response> VicinityFamily::old_eas(std::span<const std::uint8_t> payload) {
  if (payload.size() != 1) return answer(status::kBadArgument);
  const bool alarm = std::ranges::any_of(awake(), [](const VicinityTag* tag) { return tag->eas; });
  return answer_data({static_cast<std::uint8_t>(alarm ? 1 : 0)});
}

// ---- The field --------------------------------------------------------------------

void VicinityFamily::add_tag(const VicinityTag& tag) {
  std::lock_guard guard(lock_);
  field_.push_back(tag);
  field_.back().state = VicinityTag::State::Ready;
  field_.back().old_selected = false;
}

void VicinityFamily::remove_tag(const VicinityUid& uid) {
  std::lock_guard guard(lock_);
  std::erase_if(field_, [&](const VicinityTag& tag) { return tag.uid == uid; });
}

void VicinityFamily::clear() {
  std::lock_guard guard(lock_);
  field_.clear();
}

std::optional<VicinityTag> VicinityFamily::tag(const VicinityUid& uid) const {
  std::lock_guard guard(lock_);
  for (const VicinityTag& tag : field_) {
    if (tag.uid == uid) return tag;
  }
  return std::nullopt;
}

bool VicinityFamily::update_tag(const VicinityUid& uid, const std::function<void(VicinityTag&)>& change) {
  std::lock_guard guard(lock_);
  for (VicinityTag& tag : field_) {
    if (tag.uid == uid) {
      change(tag);
      return true;
    }
  }
  return false;
}

std::uint8_t VicinityFamily::mode() const {
  std::lock_guard guard(lock_);
  return mode_;
}

std::array<std::uint8_t, 4> VicinityFamily::config() const {
  std::lock_guard guard(lock_);
  return config_;
}

std::uint8_t VicinityFamily::port() const {
  std::lock_guard guard(lock_);
  return port_;
}

std::size_t VicinityFamily::old_slots() const {
  std::lock_guard guard(lock_);
  return old_slots_;
}

}  // namespace tagsim
