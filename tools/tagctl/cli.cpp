#include "cli.h"

#include <algorithm>
#include <array>
#include <iostream>

#include "block_text.h"
#include "tagport.h"

namespace tagctl {

namespace {

constexpr std::uint16_t kFieldResetTime = 10;

}  // namespace

std::optional<std::string_view> Invocation::option(std::string_view name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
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

KeyOptions key_options(const Invocation& invocation) {
  const auto key = invocation.option("--key");
  if (!key) throw UsageError{invocation.command + " needs --key HEX12"};
  if (!is_hex(*key, 12)) throw UsageError{"--key takes 12 hexadecimal digits"};
  std::uint8_t mode = 0;
  if (const auto text = invocation.option("--key-mode")) {
    mode = number_argument<std::uint8_t>(*text, 0, 7, "--key-mode");
  }
  return {std::string(*key), mode};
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

bool step(std::string_view what, int status) { return step(what, status, explain_status); }

bool step(std::string_view what, int status, std::string (*words)(int status)) {
  if (status == TAGPORT_OK) return true;
  std::cerr << "tagctl: " << what << " failed: " << status_line(status, words(status)) << "\n";
  return false;
}

Reader::Reader(const Invocation& invocation) : handle_(rf_init(invocation.port, invocation.baud)) {
  if (handle_ <= 0) {
    std::cerr << "tagctl: opening the reader (rf_init) failed: " << status_line(handle_, explain_status(handle_))
              << "\n";
  }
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
