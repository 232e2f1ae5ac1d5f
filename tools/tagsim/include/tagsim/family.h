/* SPDX-License-Identifier: MIT */
// What every command family of the simulated reader builds on: the reply
// statuses, the answer to one command, the reader models, and the Family
// interface that ReaderModel asks in turn for the commands beyond the
// memory-card set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagsim {

// The reader's reply statuses (1..255 pass through the library unchanged).
namespace status {
constexpr std::uint8_t kOk = 0;
constexpr std::uint8_t kNoCard = 1;            // no card answered, or none is selected
constexpr std::uint8_t kAuthFailed = 2;        // wrong key, or no key loaded for (mode, sector)
constexpr std::uint8_t kNotAuthenticated = 3;  // the block's sector is not the authenticated one
constexpr std::uint8_t kAccessDenied = 4;      // the sector's access bits refuse it
constexpr std::uint8_t kBadArgument = 5;       // payload length, mode, block, sector or address out of range
constexpr std::uint8_t kKeyRefused = 6;        // key load whose table row does not match the sector
constexpr std::uint8_t kUnknownCommand = 7;
constexpr std::uint8_t kFrameError = 8;  // the command frame's check or length was wrong
}  // namespace status

struct Response {
  std::uint8_t status = status::kOk;
  std::vector<std::uint8_t> data;
  // Set by the check mode command: the mode the reader uses from the next
  // frame on (the reply itself still goes out in the old one).
  std::optional<std::uint8_t> next_check_mode;
};

// One row of a command table: the command's code (a named constant of the
// simulator's own, not the library's, so that a wrong byte in the library
// shows) and the member that carries the command out. A member answers
// nullopt when the payload shows that the code means another family's
// command (codes that families share are told apart by payload shape).
template <typename Owner>
struct CommandRow {
  std::uint8_t code;
  std::optional<Response> (Owner::*carry_out)(std::span<const std::uint8_t> payload);
};

// Carries out `command` through its row of `table`; nullopt when the table
// has no row for it.
template <typename Owner, typename Table>
std::optional<Response> dispatch(Owner& owner, const Table& table, std::uint8_t command,
                                 std::span<const std::uint8_t> payload) {
  const auto row = std::ranges::find(table, command, &CommandRow<Owner>::code);
  if (row == std::ranges::end(table)) return std::nullopt;
  return (owner.*(row->carry_out))(payload);
}

// The reader models: the same command codes mean different things on each.
// The vicinity reader answers the ISO 15693 and older time-slot commands
// (0x20, 0x10, 0x1A); the two models with four SAM slots use codes in that
// range for their slots instead (0x08..0x0F, 0x10, 0x11 and 0x20..0x26 on
// the first, 0x08..0x0D and 0x18..0x1D on the ARM model) and have no
// vicinity front end. Every model has the processor-card commands.
enum class ReaderVariant { Vicinity, SamSlots, ArmSamSlots };

// One family of the reader's commands beyond the memory-card set (value
// blocks, peripherals, processor cards, vicinity cards, other tags), with the
// cards and state it keeps, in a file of its own, and its commands in one
// table of CommandRow. The reader holds its lock
// while a family executes a command; a family's own accessors for tests take
// the same lock (the `lock` it is given).
class Family {
 public:
  explicit Family(std::mutex& lock) : lock_(lock) {}
  virtual ~Family() = default;
  Family(const Family&) = delete;
  Family& operator=(const Family&) = delete;

  // The answer to a command of this family; nullopt when the command (or
  // this payload shape of a code that families share) is not one of its
  // own, and the reader asks the next family.
  virtual std::optional<Response> execute(std::uint8_t command, std::span<const std::uint8_t> payload) = 0;

  // The RF field went off and on again (command 0x4E): every tag in it has
  // lost power.
  virtual void field_reset() {}

  // What the family keeps without power, as lines of the state file (see
  // tagsim/state_file.h), and one such line read back: false when the line
  // is not the family's.
  virtual void append_state(std::string& /*text*/) const {}
  virtual bool load_state(std::string_view /*name*/, std::string_view /*value*/) { return false; }

 protected:
  std::mutex& lock_;
};

}  // namespace tagsim
