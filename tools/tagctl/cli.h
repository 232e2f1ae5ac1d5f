// SPDX-License-Identifier: MIT
// What every tagctl command shares: the command table rows that CLI11 turns
// into the command line, exit codes, the open reader and the way a failed
// step is reported. Each family of commands lives in a file of its own and
// hands main() a table of Command rows.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace tagctl {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoReader = 2;
constexpr int kExitCommandFailed = 3;

// A wrong command line found after parsing (two arguments that do not go
// together): reported with a pointer to --help, exit code 1.
struct UsageError {
  std::string message;
};

// The command line once CLI11 has checked it: the program's own options,
// then the command's arguments in order, its options and its flags, each
// number already in decimal.
struct Invocation {
  std::int16_t port = 0;
  std::uint32_t baud = 115200;
  std::string command;
  std::vector<std::string> arguments;
  std::map<std::string, std::string, std::less<>> options;  // "--name" -> value
  std::set<std::string, std::less<>> flags;                 // "--yes"

  std::optional<std::string_view> option(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
  // --json: one JSON object on standard output instead of text.
  bool json() const { return flag("--json"); }
};

// An argument of a command ("BLOCK"), checked by CLI11 when `check` is set.
struct Argument {
  enum class Count { One, Optional, Many };
  std::string name;
  std::string description;
  std::optional<CLI::Validator> check = std::nullopt;
  Count count = Count::One;
};

// An option of a command: a value ("--key HEX12") or, without a type, a flag
// ("--yes").
struct Option {
  std::string name;
  std::string type;
  std::string description;
  std::optional<CLI::Validator> check = std::nullopt;
  bool required = false;
};

struct Command {
  std::string name;
  // What it does: the first line is what `tagctl --help` lists, all of it
  // is the command's own help.
  std::string description;
  std::vector<Argument> arguments;
  std::vector<Option> options;
  int (*run)(const Invocation&);
};

// The command tables of each family.
std::span<const Command> card_commands();
std::span<const Command> field_commands();
std::span<const Command> image_commands();
std::span<const Command> value_commands();
std::span<const Command> peripherals_commands();
std::span<const Command> tags_commands();
std::span<const Command> processor_commands();
std::span<const Command> vicinity_commands();

// The options that many commands share.
Option json_option();
// --key, --key-b, --keys, --key-mode: the sector keys of a memory-card command.
std::vector<Option> key_options();
// A number argument "BLOCK" in [low, high].
Argument number(std::string name, long long low, long long high, std::string description);
Option number_option(std::string name, std::string type, long long low, long long high, std::string description);
std::vector<Option> with(std::vector<Option> first, const std::vector<Option>& more);

// Parses a whole number in [low, high] (decimal, or hexadecimal after 0x).
template <typename Number>
std::optional<Number> parse_number(std::string_view text, long long low, long long high) {
  const auto value = toolcli::parse_number(text, low, high);
  if (!value) return std::nullopt;
  return static_cast<Number>(*value);
}

// A number argument or option value, or a UsageError naming `what`. For
// ranges that depend on other arguments; fixed ranges are declared with the
// argument and checked by the command line.
template <typename Number>
Number number_argument(std::string_view text, long long low, long long high, std::string_view what) {
  const auto value = parse_number<Number>(text, low, high);
  if (!value) {
    throw UsageError{std::string(what) + " must be a number from " + std::to_string(low) + " to " +
                     std::to_string(high)};
  }
  return *value;
}

bool is_hex(std::string_view text, std::size_t digits);
// Hexadecimal text (spaces allowed between bytes) to bytes; nullopt when it
// is not whole bytes of hexadecimal digits.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text);
// The bytes of a hexadecimal argument or option value, or a UsageError
// naming `what`: at least one byte, or exactly `size` bytes.
std::vector<std::uint8_t> hex_argument(std::string_view text, std::string_view what);
std::vector<std::uint8_t> hex_argument(std::string_view text, std::size_t size, std::string_view what);

// Bytes as upper-case hexadecimal pairs separated by `separator`.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

// What a status means in the words of a command ("the key was refused");
// empty where the status says it all.
using Cause = std::string (*)(int status);

// Reports a failed step on stderr:
//   tagctl: WHAT failed on DEVICE: status N: TEXT[: CAUSE]
// and returns false; true when the status is 0.
bool step(std::string_view what, int status);
bool step(std::string_view what, int status, Cause cause);
// The likely cause of a memory-card step's status: no card, the key refused.
std::string card_cause(int status);

// The reader that the last Reader opened, for failure reports: "/dev/ttyS0
// (port 0)" or "the USB reader".
std::string device_name();

// An open reader (USB when present, else the serial port of the
// invocation), closed again on every way out.
class Reader {
 public:
  explicit Reader(const Invocation& invocation);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool open() const { return handle_ > 0; }
  std::int32_t handle() const { return handle_; }

 private:
  std::int32_t handle_;
};

// Resets the field whatever happened before, so that the next run finds
// the cards and tags as they are on a fresh approach.
class FieldReset {
 public:
  explicit FieldReset(std::int32_t handle) : handle_(handle) {}
  ~FieldReset();
  FieldReset(const FieldReset&) = delete;
  FieldReset& operator=(const FieldReset&) = delete;

 private:
  std::int32_t handle_;
};

// Halts the card, then resets the field, whatever happened before, as the
// front desk does after every attempt.
class CardSession {
 public:
  explicit CardSession(std::int32_t handle) : handle_(handle) {}
  ~CardSession();
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

 private:
  std::int32_t handle_;
};

}  // namespace tagctl
