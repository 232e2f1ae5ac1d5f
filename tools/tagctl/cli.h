// What every tagctl command shares: the command line, exit codes, the open
// reader and the way a failed step is reported. Each family of commands
// lives in a file of its own and hands main() a table of Command rows.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tagctl {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitNoReader = 2;
constexpr int kExitCommandFailed = 3;

// A wrong command line: reported with a pointer to --help, exit code 1.
struct UsageError {
  std::string message;
};

// The command line after the command word.
struct Invocation {
  std::int16_t port = 0;
  std::uint32_t baud = 115200;
  std::string command;
  std::vector<std::string> arguments;
  std::map<std::string, std::string, std::less<>> options;  // "--name" -> value
  std::set<std::string, std::less<>> flags;                 // "--yes"

  std::optional<std::string_view> option(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
};

struct Command {
  std::string_view name;
  // The command line after "tagctl", for the help text ("read BLOCK --key HEX12").
  std::string_view synopsis;
  // What it does, one or more lines (indented in the help text).
  std::string_view description;
  std::size_t min_arguments;
  std::size_t max_arguments;
  // Options that take a value ("--key") and options that stand alone
  // ("--yes") that this command accepts besides --port and --baud.
  std::vector<std::string_view> value_options;
  std::vector<std::string_view> flag_options;
  int (*run)(const Invocation&);
};

// The command tables of each family.
std::span<const Command> card_commands();
std::span<const Command> value_commands();
std::span<const Command> peripherals_commands();
std::span<const Command> tags_commands();
std::span<const Command> processor_commands();
std::span<const Command> vicinity_commands();

// Parses a whole number in [low, high] (decimal, or hexadecimal after 0x).
template <typename Number>
std::optional<Number> parse_number(std::string_view text, long long low, long long high) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return static_cast<Number>(value);
}

// A number argument or option value, or a UsageError naming `what`.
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

// --key HEX12 (required) and --key-mode N (0..7, default 0): the sector key
// of the memory-card commands.
struct KeyOptions {
  std::string key;
  std::uint8_t mode;
};
KeyOptions key_options(const Invocation& invocation);
// Bytes as upper-case hexadecimal pairs separated by `separator`.
std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator = " ");

// Reports a failed step on stderr ("tagctl: WHAT failed: status N: ..."); true
// when the status is 0.
bool step(std::string_view what, int status);
// The same with a command's own words for the statuses it gives a meaning.
bool step(std::string_view what, int status, std::string (*words)(int status));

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
