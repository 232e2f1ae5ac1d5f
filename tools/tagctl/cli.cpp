// SPDX-License-Identifier: MIT
#include "cli.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "block_text.h"
#include "tagport.h"

namespace tagctl {

namespace {

constexpr std::uint16_t kFieldResetTime = 10;

// The reader the last rf_init opened, for failure reports.
std::string g_device = "the reader";

// The serial device port N opens, as the library chooses it.
std::string serial_device(std::int16_t port) {
  const std::string variable = "TAGPORT_COM" + std::to_string(port + 1);
  if (const char* device = std::getenv(variable.c_str()); device != nullptr && *device != '\0') return device;
  return "/dev/ttyS" + std::to_string(port);
}

// The library opens a USB reader whenever one is plugged in; its hidraw node
// among our open files tells that it did.
std::optional<std::string> open_usb_reader() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().starts_with("/dev/hidraw")) return target.string();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> Invocation::option(std::string_view name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

Option json_option() {
  return {"--json", "", "print one JSON object on standard output instead of text (keys in README.md)"};
}

std::vector<Option> key_options() {
  return {
      {"--key", "HEX12", "key A of the sector, 12 hexadecimal digits", toolcli::hex_bytes(6)},
      {"--key-b", "HEX12", "key B of the sector, 12 hexadecimal digits", toolcli::hex_bytes(6)},
      {"--keys", "FILE",
       "a file of keys, 12 hexadecimal digits a line (blank lines and # comments\nallowed), each tried as key A and "
       "as key B"},
      number_option("--key-mode", "N", 0, 7,
                    "the reader's key mode for --key (default 0); --key-b uses it with bit 2\nset (key B)"),
  };
}

Argument number(std::string name, long long low, long long high, std::string description) {
  return {std::move(name), std::move(description), toolcli::number_in(low, high)};
}

Option number_option(std::string name, std::string type, long long low, long long high, std::string description) {
  return {std::move(name), std::move(type), std::move(description), toolcli::number_in(low, high)};
}

std::vector<Option> with(std::vector<Option> first, const std::vector<Option>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

bool is_hex(std::string_view text, std::size_t digits) {
  return text.size() == digits && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The library's own hexadecimal helpers do the conversions; they take at
// most 255 characters or bytes a call.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != ' ' && c != ':') digits += c;
  }
  if (digits.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(digits.size() / 2 + 1);
  constexpr std::size_t kPiece = 254;
  for (std::size_t at = 0; at < digits.size(); at += kPiece) {
    const std::size_t count = std::min(kPiece, digits.size() - at);
    if (a_hex(digits.c_str() + at, bytes.data() + at / 2, static_cast<std::uint8_t>(count)) != 0) return std::nullopt;
  }
  bytes.pop_back();  // the 0 byte a_hex adds
  return bytes;
}

std::vector<std::uint8_t> hex_argument(std::string_view text, std::string_view what) {
  const auto bytes = parse_hex_bytes(text);
  if (!bytes || bytes->empty()) throw UsageError{std::string(what) + " must be whole bytes in hexadecimal"};
  return *bytes;
}

std::vector<std::uint8_t> hex_argument(std::string_view text, std::size_t size, std::string_view what) {
  const auto bytes = parse_hex_bytes(text);
  if (!bytes || bytes->size() != size) {
    throw UsageError{std::string(what) + " must be " + std::to_string(size) + " bytes (" + std::to_string(2 * size) +
                     " hexadecimal digits)"};
  }
  return *bytes;
}

std::string hex_bytes(std::span<const std::uint8_t> bytes, std::string_view separator) {
  std::string text;
  std::array<char, 3> pair{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    hex_a(&bytes[i], pair.data(), 1);
    text += pair.data();
  }
  return text;
}

std::string device_name() { return g_device; }

bool step(std::string_view what, int status) { return step(what, status, nullptr); }

bool step(std::string_view what, int status, Cause cause) {
  if (status == TAGPORT_OK) return true;
  std::string because = cause != nullptr ? cause(status) : std::string();
  std::cerr << "tagctl: " << what << " failed on " << g_device << ": " << status_text(status)
            << (because.empty() ? "" : ": " + because) << "\n";
  return false;
}

std::string card_cause(int status) {
  switch (status) {
    case 1: return "no card answered (is a card on the reader?)";
    case 2: return "the card refused the key (a wrong --key, or key A where key B is needed)";
    case 3: return "the block's sector was not the one authenticated";
    case 4: return "the sector's access bits do not allow this with that key";
    default: return {};
  }
}

Reader::Reader(const Invocation& invocation) : handle_(rf_init(invocation.port, invocation.baud)) {
  if (handle_ > 0) {
    const auto usb = open_usb_reader();
    g_device = usb ? "the USB reader (" + *usb + ")"
                   : serial_device(invocation.port) + " (port " + std::to_string(invocation.port) + ")";
    return;
  }
  g_device = serial_device(invocation.port) + " (port " + std::to_string(invocation.port) + ")";
  std::cerr << "tagctl: opening the reader (rf_init) failed on " << g_device
            << " (no USB reader could be opened): " << status_text(handle_) << "\n";
  // The library reports a reader that answered its status request badly as a port that cannot be opened.
  if (handle_ == TAGPORT_E_OPEN) std::cerr << "tagctl: --trace shows what went over the line, if anything did\n";
}

Reader::~Reader() {
  if (handle_ > 0) rf_exit(handle_);
}

FieldReset::~FieldReset() { rf_reset(handle_, kFieldResetTime); }

CardSession::~CardSession() {
  rf_halt(handle_);
  rf_reset(handle_, kFieldResetTime);
}

}  // namespace tagctl
