/* SPDX-License-Identifier: MIT */
// The reader's vicinity front end: ISO 15693 tags in the field, driven by
// the ISO 15693 command set (code 0x20, a sub-command first) and by the
// reader's older time-slot set (code 0x10), plus its vicinity mode command
// (0x1A). Answered only by the vicinity variant of the reader: on the SAM
// variants those codes address SAM slots. Reply layouts, status bytes and
// slot placement are listed in tools/tagsim/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "tagsim/family.h"

namespace tagsim {

struct AddressedCommand;

// 8 bytes, least significant first: serial number, manufacturer code 0x04,
// then 0xE0.
using VicinityUid = std::array<std::uint8_t, 8>;
using VicinityBlock = std::array<std::uint8_t, 4>;

struct VicinityTag {
  enum class State { Ready, Selected, Quiet };

  VicinityUid uid{};
  std::uint8_t dsfid = 0;
  std::uint8_t afi = 0;
  std::uint8_t ic_reference = 0x01;
  bool dsfid_locked = false;
  bool afi_locked = false;
  std::vector<VicinityBlock> blocks;
  std::vector<bool> locked;
  bool eas = false;
  bool eas_locked = false;
  State state = State::Ready;
  // Selected by the older set's anticollision (its read, write and halt).
  bool old_selected = false;
};

constexpr std::size_t kVicinityBlocks = 28;

// A tag with this UID and `blocks` blocks of zeros, nothing locked.
VicinityTag vicinity_tag(const VicinityUid& uid, std::size_t blocks = kVicinityBlocks);
// Three tags with distinct UIDs, DSFIDs, AFIs and contents. The first two
// fall in different inventory slots (1 and 10); the third shares slot 1
// with the first.
std::vector<VicinityTag> demo_vicinity_tags();

class VicinityFamily final : public Family {
 public:
  VicinityFamily(std::mutex& lock, const ReaderVariant& variant);

  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;

  // The field. A tag laid on the reader starts ready.
  void add_tag(const VicinityTag& tag);
  void remove_tag(const VicinityUid& uid);
  void clear();
  std::optional<VicinityTag> tag(const VicinityUid& uid) const;
  bool update_tag(const VicinityUid& uid, const std::function<void(VicinityTag&)>& change);

  // The reader's own settings.
  std::uint8_t mode() const;
  std::array<std::uint8_t, 4> config() const;
  std::uint8_t port() const;
  // The older set's slot count, from its last anticollision.
  std::size_t old_slots() const;

 private:
  // The commands, one member each (CommandRow); the ISO 15693 set and the
  // older time-slot set carry a sub-command first.
  std::optional<Response> iso(std::span<const std::uint8_t> payload);
  std::optional<Response> time_slots(std::span<const std::uint8_t> payload);
  std::optional<Response> vicinity_mode(std::span<const std::uint8_t> payload);
  // ISO 15693 sub-commands.
  std::optional<Response> inventory(std::span<const std::uint8_t> payload);
  std::optional<Response> inventory_read(std::span<const std::uint8_t> payload);
  std::optional<Response> stay_quiet(std::span<const std::uint8_t> payload);
  std::optional<Response> eas(std::span<const std::uint8_t> payload);
  Response addressed(const AddressedCommand& command, std::span<const std::uint8_t> payload);
  // The older set's sub-commands.
  std::optional<Response> old_config(std::span<const std::uint8_t> payload);
  std::optional<Response> old_get_info(std::span<const std::uint8_t> payload);
  std::optional<Response> old_set_port(std::span<const std::uint8_t> payload);
  std::optional<Response> old_get_port(std::span<const std::uint8_t> payload);
  std::optional<Response> old_read_unselected(std::span<const std::uint8_t> payload);
  std::optional<Response> old_read(std::span<const std::uint8_t> payload);
  std::optional<Response> old_anticoll(std::span<const std::uint8_t> payload);
  std::optional<Response> old_write(std::span<const std::uint8_t> payload);
  std::optional<Response> old_halt(std::span<const std::uint8_t> payload);
  std::optional<Response> old_reset_quiet(std::span<const std::uint8_t> payload);
  std::optional<Response> old_eas(std::span<const std::uint8_t> payload);
  Response old_read_slots(std::size_t slots, std::size_t first, std::size_t count, bool selected);
  std::size_t old_slot_of(const VicinityTag& tag) const;
  std::vector<VicinityTag*> answering(std::uint8_t flags, std::span<const std::uint8_t> uid);
  std::vector<VicinityTag*> inventoried(std::uint8_t flags, std::uint8_t afi);
  std::vector<VicinityTag*> awake();

  const ReaderVariant& variant_;
  std::vector<VicinityTag> field_;
  std::uint8_t mode_ = 0;
  std::array<std::uint8_t, 4> config_{};
  std::uint8_t port_ = 0;
  std::size_t old_slots_ = 1;
};

}  // namespace tagsim
