// The firmware's side of the other tag families, and the tags themselves.
#include "tagsim/tags_family.h"

#include <algorithm>

#include "answers.h"
#include "tagsim/fault_setting.h"

namespace tagsim {

namespace {

constexpr std::uint8_t kTransparentTransmit = 0x64;
constexpr std::size_t kTagCommandLength = 10;
constexpr std::size_t kAt88Pages = 32;
constexpr std::size_t kPageSize = 8;
constexpr std::size_t kLongTagReply = 21;
constexpr std::uint8_t kEchoFlip = 0x80;

constexpr std::uint8_t kSrixPoll = 0x67;
constexpr std::uint8_t kSrixCommand = 0x68;
constexpr std::uint8_t kSrixSystemBlock = 255;
constexpr std::size_t kSrixCounterBlocks = 5;

constexpr std::uint8_t kAt080First = 0x70;
constexpr std::uint8_t kAt080Last = 0x7E;

}  // namespace

At88rf020Tag demo_at88rf020() {
  At88rf020Tag tag;
  tag.identifier = 3;
  for (std::size_t page = 0; page < kAt88Pages; ++page) {
    std::fill_n(tag.memory.begin() + static_cast<std::ptrdiff_t>(page * kPageSize), kPageSize,
                static_cast<std::uint8_t>(page));
  }
  tag.check_bytes = {'T', 'A', 'G', 'S', 'I', 'M', '0', '1'};
  return tag;
}

Srix4kTag demo_srix4k() {
  Srix4kTag tag;
  tag.uid = {0x01, 0x23, 0x45, 0x67, 0x89, 0x1A, 0x02, 0xD0};
  tag.chip_id = 0x5A;
  for (std::size_t block = 0; block < tag.blocks.size(); ++block) {
    tag.blocks[block] = {static_cast<std::uint8_t>(block), 0, 0, 0};
  }
  tag.blocks[0] = tag.blocks[1] = {0xFF, 0xFF, 0xFF, 0xFF};  // count-down counters start full
  tag.system_block = {0xFF, 0xFF, 0xFF, 0x5A};
  return tag;
}

At080Card demo_at080() {
  At080Card card;
  card.serial = {0x80, 0x08, 0x00, 0x01};
  std::copy(card.serial.begin(), card.serial.end(), card.blocks[0].begin());
  for (auto& key : card.keys) key.fill(0xFF);
  return card;
}

TagsFamily::TagsFamily(std::mutex& lock) : Family(lock) {}

std::optional<Response> TagsFamily::execute(std::uint8_t command, std::span<const std::uint8_t> payload) {
  if (command == kTransparentTransmit) {
    // The transparent transmit belongs to type B cards unless an AT88RF020
    // tag is here and the payload has the shape of a tag command.
    if (!at88rf020_ || payload.size() != 4 + kTagCommandLength || payload[3] != kTagCommandLength) {
      return std::nullopt;
    }
    return finish(*at88rf020_command(payload.subspan(4)));
  }
  if (command == kSrixPoll || command == kSrixCommand) return finish(srix4k_command(command, payload));
  if (command >= kAt080First && command <= kAt080Last) return finish(at080_command(command, payload));
  return std::nullopt;
}

bool TagsFamily::take(TagFault fault) {
  int& count = fault_counts_[static_cast<std::size_t>(fault)];
  if (count == 0) return false;
  if (count > 0) --count;
  return true;
}

Response TagsFamily::finish(Response response) {
  if (response.status == status::kOk && take(TagFault::LongReply)) response.data.resize(kLongTagReply, 0xEE);
  return response;
}

// [identifier * 16 + operation, page, 8 data bytes] -> reply [3 reader
// bytes, n, n answer bytes: command echo, page echo or status, data].
std::optional<Response> TagsFamily::at88rf020_command(std::span<const std::uint8_t> command) {
  At88rf020Tag& tag = *at88rf020_;
  if (tag.deselected || (command[0] >> 4) != tag.identifier) return answer(status::kNoCard);
  const std::uint8_t page = command[1];
  const auto data = command.subspan(2);
  auto flags = [&tag] { return tag.checked ? at88_status::kChecked : at88_status::kDone; };
  std::vector<std::uint8_t> tag_answer = {command[0]};
  switch (command[0] & 0x0F) {
    case 0x4:  // read
      if (page >= kAt88Pages) {
        tag_answer.push_back(at88_status::kBadPage);
        break;
      }
      tag_answer.push_back(page);
      tag_answer.insert(tag_answer.end(), tag.memory.begin() + page * kPageSize,
                        tag.memory.begin() + (page + 1) * kPageSize);
      break;
    case 0x3:  // write
      if (page >= kAt88Pages) {
        tag_answer.push_back(flags() | at88_status::kBadPage);
      } else if ((tag.locked_pages >> page & 1u) != 0) {
        tag_answer.push_back(flags() | at88_status::kLocked);
      } else {
        std::copy(data.begin(), data.end(), tag.memory.begin() + page * kPageSize);
        tag_answer.push_back(flags());
      }
      break;
    case 0x2:  // lock: the last four bytes are lock bits, page 0 in bit 0 of the first
      if (!tag.checked) {
        tag_answer.push_back(at88_status::kNotChecked);
      } else {
        tag.locked_pages |= low_first(command.subspan(6, 4));
        tag_answer.push_back(flags());
      }
      break;
    case 0x6:  // check
      tag.checked = std::equal(data.begin(), data.end(), tag.check_bytes.begin());
      tag_answer.push_back(tag.checked ? at88_status::kChecked : at88_status::kNotChecked);
      break;
    case 0xA:  // deselect
      tag.deselected = true;
      tag_answer.push_back(flags());
      break;
    case 0xE:  // count: the last six bytes
      ++tag.counted;
      std::copy_n(command.begin() + 4, tag.last_count.size(), tag.last_count.begin());
      tag_answer.push_back(flags());
      break;
    default: tag_answer.push_back(flags() | at88_status::kUnknownOperation); break;
  }
  if (take(TagFault::WrongEcho)) tag_answer[0] ^= kEchoFlip;
  std::uint8_t count = static_cast<std::uint8_t>(tag_answer.size());
  if (take(TagFault::Count17)) {
    count = 17;
    tag_answer.resize(16, 0xEE);  // the room holds 16; the length byte claims one more
  } else if (take(TagFault::Count1)) {
    count = 1;
  }
  std::vector<std::uint8_t> reply = {0x00, 0x00, 0x00, count};
  reply.insert(reply.end(), tag_answer.begin(), tag_answer.end());
  return answer_data(std::move(reply));
}

// 0x67 polls; 0x68 carries [tag command, ...].
Response TagsFamily::srix4k_command(std::uint8_t command, std::span<const std::uint8_t> payload) {
  if (command == kSrixPoll ? !payload.empty() : payload.empty()) return answer(status::kBadArgument);
  if (!srix4k_ || srix4k_->state == Srix4kTag::State::Deactivated) return answer(status::kNoCard);
  Srix4kTag& tag = *srix4k_;
  if (command == kSrixPoll) {
    tag.state = Srix4kTag::State::Inventory;
    return answer_data({tag.chip_id});
  }
  const bool selected = tag.state == Srix4kTag::State::Selected;
  const std::uint8_t block = payload.size() > 1 ? payload[1] : 0;
  switch (payload[0]) {
    case 0x0E:  // select
      if (payload.size() != 2) return answer(status::kBadArgument);
      if (payload[1] != tag.chip_id) {
        if (selected) tag.state = Srix4kTag::State::Inventory;
        return answer(status::kNoCard);
      }
      tag.state = Srix4kTag::State::Selected;
      return answer_data({take(TagFault::WrongEcho) ? static_cast<std::uint8_t>(tag.chip_id ^ 0xFF) : tag.chip_id});
    case 0x0F:  // completion
    case 0x0C:  // reset to inventory
      if (payload.size() != 1) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      tag.state = payload[0] == 0x0F ? Srix4kTag::State::Deactivated : Srix4kTag::State::Inventory;
      return answer(status::kOk);
    case 0x08:  // read block
      if (payload.size() != 2) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      if (block == kSrixSystemBlock) return answer_data({tag.system_block.begin(), tag.system_block.end()});
      if (block >= tag.blocks.size()) return answer(status::kBadArgument);
      return answer_data({tag.blocks[block].begin(), tag.blocks[block].end()});
    case 0x09: {  // write block; the first five blocks only count down
      if (payload.size() != 6) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      if (block == kSrixSystemBlock) return answer(status::kAccessDenied);
      if (block >= tag.blocks.size()) return answer(status::kBadArgument);
      const auto data = payload.subspan(2, 4);
      if (block < kSrixCounterBlocks && low_first(data) > low_first(tag.blocks[block])) {
        return answer(status::kAccessDenied);
      }
      std::copy(data.begin(), data.end(), tag.blocks[block].begin());
      return answer(status::kOk);
    }
    case 0x0B:  // UID
      if (payload.size() != 1) return answer(status::kBadArgument);
      if (!selected) return answer(status::kNoCard);
      return answer_data({tag.uid.begin(), tag.uid.end()});
    default: return answer(status::kBadArgument);
  }
}

Response TagsFamily::at080_command(std::uint8_t command, std::span<const std::uint8_t> payload) {
  if (!at080_) return answer(status::kNoCard);
  At080Card& card = *at080_;
  auto echo = [this, command] {
    return answer_data({take(TagFault::WrongEcho) ? static_cast<std::uint8_t>(command ^ kEchoFlip) : command});
  };
  auto payload_is = [&payload](std::size_t size) { return payload.size() == size; };
  if (command == 0x70) {  // request
    if (!payload_is(0)) return answer(status::kBadArgument);
    card.active = true;
    card.authenticated = false;
    card.pending.clear();
    return answer_data({card.serial.begin(), card.serial.end()});
  }
  if (!card.active) return answer(status::kNoCard);
  switch (command) {
    case 0x73: {  // authenticate: value low, high, key number, 8 key bytes
      if (!payload_is(11) || payload[2] >= card.keys.size()) return answer(status::kBadArgument);
      const auto key = payload.subspan(3, 8);
      card.authenticated = std::equal(key.begin(), key.end(), card.keys[payload[2]].begin());
      if (!card.authenticated) return answer(status::kAuthFailed);
      card.area = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
      return echo();
    }
    case 0x74:  // read block
      if (!payload_is(1) || payload[0] >= card.blocks.size()) return answer(status::kBadArgument);
      return answer_data({card.blocks[payload[0]].begin(), card.blocks[payload[0]].end()});
    case 0x75:  // write block
      if (!payload_is(17) || payload[0] >= card.blocks.size()) return answer(status::kBadArgument);
      if (!card.authenticated) return answer(status::kNotAuthenticated);
      if (payload[0] == 0) return answer(status::kAccessDenied);
      std::copy(payload.begin() + 1, payload.end(), card.blocks[payload[0]].begin());
      return echo();
    case 0x76:
    case 0x77:
    case 0x78:
    case 0x79:
    case 0x7A: return at080_value(command, payload);
    case 0x7B:  // commit the waiting increments and decrements
      if (!payload_is(0)) return answer(status::kBadArgument);
      for (const auto& [where, value] : card.pending) {
        const auto bytes = low_first_bytes(value);
        std::copy(bytes.begin(), bytes.end(), card.blocks[where.first].begin() + 4 * where.second);
      }
      card.pending.clear();
      return echo();
    case 0x7C:  // halt
      if (!payload_is(0)) return answer(status::kBadArgument);
      card.active = false;
      card.authenticated = false;
      card.pending.clear();
      return echo();
    case 0x7D: {  // write key: [bits 0-1 key number, bit 7 second half; 4 bytes]
      if (!payload_is(5) || (payload[0] & 0x7C) != 0) return answer(status::kBadArgument);
      if (!card.authenticated) return answer(status::kNotAuthenticated);
      auto& key = card.keys[payload[0] & 0x03];
      std::copy(payload.begin() + 1, payload.end(), key.begin() + ((payload[0] & 0x80) != 0 ? 4 : 0));
      return echo();
    }
    case 0x7E:  // write AFI: value low, high, two option bytes
      if (!payload_is(4)) return answer(status::kBadArgument);
      if (!card.authenticated) return answer(status::kNotAuthenticated);
      card.afi = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
      card.afi_options = {payload[2], payload[3]};
      return echo();
    default: return answer(status::kUnknownCommand);
  }
}

// Values: a = block 1..15, b = word 0..3 of it, 4 bytes little-endian.
Response TagsFamily::at080_value(std::uint8_t command, std::span<const std::uint8_t> payload) {
  At080Card& card = *at080_;
  const std::size_t size = command == 0x77 ? 2 : 6;
  if (payload.size() != size || payload[0] == 0 || payload[0] >= card.blocks.size() || payload[1] > 3) {
    return answer(status::kBadArgument);
  }
  const std::pair<std::uint8_t, std::uint8_t> where{payload[0], payload[1]};
  auto& block = card.blocks[where.first];
  const auto word = std::span(block).subspan(4 * where.second, 4);
  const std::uint32_t stored = low_first(word);
  if (command == 0x77) return answer_data({word.begin(), word.end()});
  const std::uint32_t operand = low_first(payload.subspan(2, 4));
  auto echo = [this, command] {
    return answer_data({take(TagFault::WrongEcho) ? static_cast<std::uint8_t>(command ^ kEchoFlip) : command});
  };
  if (command == 0x7A) {  // common decrement: at once, no key needed, the new value back
    if (operand > stored) return answer(status::kAccessDenied);
    const auto bytes = low_first_bytes(stored - operand);
    std::copy(bytes.begin(), bytes.end(), word.begin());
    return answer_data({bytes.begin(), bytes.end()});
  }
  if (!card.authenticated) return answer(status::kNotAuthenticated);
  if (command == 0x76) {
    std::copy(payload.begin() + 2, payload.end(), word.begin());
    card.pending.erase(where);
    return echo();
  }
  const auto pending = card.pending.find(where);
  const std::uint32_t base = pending == card.pending.end() ? stored : pending->second;
  if (command == 0x78) {
    if (operand > base) return answer(status::kAccessDenied);
    card.pending[where] = base - operand;
  } else {
    if (operand > UINT32_MAX - base) return answer(status::kAccessDenied);
    card.pending[where] = base + operand;
  }
  return echo();
}

void TagsFamily::field_reset() {
  if (at88rf020_) at88rf020_->checked = at88rf020_->deselected = false;
  if (srix4k_) srix4k_->state = Srix4kTag::State::Ready;
  if (at080_) {
    at080_->active = at080_->authenticated = false;
    at080_->pending.clear();
  }
}

void TagsFamily::put_at88rf020(const At88rf020Tag& tag) {
  std::lock_guard lock(lock_);
  at88rf020_ = tag;
}

void TagsFamily::put_srix4k(const Srix4kTag& tag) {
  std::lock_guard lock(lock_);
  srix4k_ = tag;
}

void TagsFamily::put_at080(const At080Card& card) {
  std::lock_guard lock(lock_);
  at080_ = card;
}

void TagsFamily::clear() {
  std::lock_guard lock(lock_);
  at88rf020_.reset();
  srix4k_.reset();
  at080_.reset();
}

std::optional<At88rf020Tag> TagsFamily::at88rf020() const {
  std::lock_guard lock(lock_);
  return at88rf020_;
}

std::optional<Srix4kTag> TagsFamily::srix4k() const {
  std::lock_guard lock(lock_);
  return srix4k_;
}

std::optional<At080Card> TagsFamily::at080() const {
  std::lock_guard lock(lock_);
  return at080_;
}

bool TagsFamily::set_fault(std::string_view setting) {
  static constexpr std::array<std::pair<std::string_view, TagFault>, 4> kNames = {{
      {"tag-wrong-echo", TagFault::WrongEcho},
      {"tag-long-reply", TagFault::LongReply},
      {"tag-count-17", TagFault::Count17},
      {"tag-count-1", TagFault::Count1},
  }};
  const auto parsed = parse_fault_setting(setting);
  if (!parsed) return false;
  for (const auto& [name, fault] : kNames) {
    if (name == parsed->name) {
      std::lock_guard lock(lock_);
      fault_counts_[static_cast<std::size_t>(fault)] = parsed->count.value_or(-1);
      return true;
    }
  }
  return false;
}

void TagsFamily::clear_faults() {
  std::lock_guard lock(lock_);
  fault_counts_.fill(0);
}

}  // namespace tagsim
