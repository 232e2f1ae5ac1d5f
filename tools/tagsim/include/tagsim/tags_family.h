/* SPDX-License-Identifier: MIT */
// Tags of the other families in the simulated reader's field: an AT88RF020
// tag (its commands ride on 0x64, the transparent transmit), an SRIX4K tag
// (0x67 poll, 0x68 tag commands) and an AT080 card (0x70..0x7E). At most one
// of each. Accessors take the reader's lock.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tagsim/family.h"

namespace tagsim {

// The tag's status byte (answer byte 1 of everything but a read): the low
// four bits say what went wrong, bit 5 that the tag has passed a check.
namespace at88_status {
constexpr std::uint8_t kDone = 0x00;
constexpr std::uint8_t kBadPage = 0x01;     // a page beyond 31 (a refused read answers it in place of the page)
constexpr std::uint8_t kLocked = 0x02;      // the page is locked (page 0 always is)
constexpr std::uint8_t kNotChecked = 0x03;  // wrong check bytes, or lock before a passed check
constexpr std::uint8_t kUnknownOperation = 0x04;
constexpr std::uint8_t kChecked = 0x20;
}  // namespace at88_status

struct At88rf020Tag {
  std::uint8_t identifier = 0;                // 0..15, the high four bits of every command byte meant for it
  std::array<std::uint8_t, 256> memory{};     // 32 pages of 8 bytes; page 0 holds the tag's identity
  std::array<std::uint8_t, 8> check_bytes{};  // what the check operation must send
  std::uint32_t locked_pages = 1;             // bit i locks page i
  std::uint32_t counted = 0;                  // count operations done
  std::array<std::uint8_t, 6> last_count{};   // the data of the last one
  bool checked = false;                       // passed a check since it came into the field
  bool deselected = false;                    // answers nothing until the field is reset
};

struct Srix4kTag {
  enum class State { Ready, Inventory, Selected, Deactivated };
  std::array<std::uint8_t, 8> uid{};
  std::uint8_t chip_id = 0;  // what a poll answers and a select must name
  std::array<std::array<std::uint8_t, 4>, 128> blocks{};
  std::array<std::uint8_t, 4> system_block{};  // block 255, read only here
  State state = State::Ready;
};

struct At080Card {
  std::array<std::uint8_t, 4> serial{};
  std::array<std::array<std::uint8_t, 16>, 16> blocks{};  // block 0 holds the serial, read only
  std::array<std::array<std::uint8_t, 8>, 4> keys{};      // key numbers 0..3
  bool active = false;                                    // answered a request and not halted since
  bool authenticated = false;                             // with one of its keys, since the request
  std::uint16_t area = 0;                                 // the value the authentication named
  std::uint16_t afi = 0;
  std::array<std::uint8_t, 2> afi_options{};
  // Increments and decrements wait for a commit: (block, word) -> value.
  std::map<std::pair<std::uint8_t, std::uint8_t>, std::uint32_t> pending;
};

// Tags with known contents: identifier 3 and pages filled with their number;
// chip 0x5A with UID D0 02 ...; an AT080 card with serial 80 08 00 01 and
// keys of 0xFF.
At88rf020Tag demo_at88rf020();
Srix4kTag demo_srix4k();
At080Card demo_at080();

class TagsFamily : public Family {
 public:
  explicit TagsFamily(std::mutex& lock);

  std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) override;
  void field_reset() override;

  void put_at88rf020(const At88rf020Tag& tag);
  void put_srix4k(const Srix4kTag& tag);
  void put_at080(const At080Card& card);
  void clear();
  std::optional<At88rf020Tag> at88rf020() const;
  std::optional<Srix4kTag> srix4k() const;
  std::optional<At080Card> at080() const;

  // Faults of the tags' answers, "NAME" or "NAME=N" (N: how many answers;
  // default every one): "tag-wrong-echo" (the answer does not echo the
  // command: AT88RF020 and AT080 command byte, SRIX4K select's chip id),
  // "tag-long-reply" (21 reply bytes, more than any tag command's room),
  // "tag-count-17" and "tag-count-1" (the AT88RF020 answer length byte says
  // 17 or 1). False for an unknown name or a bad N.
  bool set_fault(std::string_view setting);
  void clear_faults();

 private:
  enum class TagFault { WrongEcho, LongReply, Count17, Count1 };
  bool take(TagFault fault);
  Response finish(Response response);
  // The commands, one member each (CommandRow).
  std::optional<Response> at88rf020_transmit(std::span<const std::uint8_t> payload);
  std::optional<Response> srix4k_poll(std::span<const std::uint8_t> payload);
  std::optional<Response> srix4k_command(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_authenticate(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_read(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_write(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_write_value(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_read_value(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_decrement(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_increment(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_common_decrement(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_commit(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_halt(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_write_key(std::span<const std::uint8_t> payload);
  std::optional<Response> at080_write_afi(std::span<const std::uint8_t> payload);
  Response at88rf020_command(std::span<const std::uint8_t> command);
  Response at88rf020_reply(std::vector<std::uint8_t> tag_answer);
  Response srix4k_tag_command(Srix4kTag& tag, std::span<const std::uint8_t> payload);
  Response at080_command(std::uint8_t command, std::span<const std::uint8_t> payload);
  Response at080_request(std::span<const std::uint8_t> payload);
  Response at080_change(std::uint8_t command, std::span<const std::uint8_t> payload);
  Response at080_echo(std::uint8_t command);

  std::optional<At88rf020Tag> at88rf020_;
  std::optional<Srix4kTag> srix4k_;
  std::optional<At080Card> at080_;
  std::array<int, 4> fault_counts_{};
};

}  // namespace tagsim
