// SPDX-License-Identifier: MIT
#include "tagsim/card_application.h"

#include <algorithm>

namespace tagsim {

namespace {

// Only class byte 0x00 is accepted; `respond` refuses any other with kUnknownClass before it looks
// at the instruction. kShortFileId is the top bit of P1, which READ and UPDATE BINARY test to tell
// a short file id in P1 from an offset spread over P1 and P2.
constexpr std::uint8_t kClass = 0x00;
constexpr std::uint8_t kSelect = 0xA4;
constexpr std::uint8_t kGetChallenge = 0x84;
constexpr std::uint8_t kReadBinary = 0xB0;
constexpr std::uint8_t kUpdateBinary = 0xD6;
constexpr std::uint8_t kByName = 0x04;
constexpr std::uint8_t kShortFileId = 0x80;
// P2 of SELECT: 0x00 asks for the control information, 0x0C for none.
constexpr std::uint8_t kNoControlInformation = 0x0C;

// Builds the reply as the data followed by the status word, high byte first, so a status word of
// 0x1234 ends the reply with 0x12 0x34; with no data the reply is those two bytes alone.
std::vector<std::uint8_t> answer(std::uint16_t status_word, std::vector<std::uint8_t> data = {}) {
  const auto tail = status_word_bytes(status_word);
  data.insert(data.end(), tail.begin(), tail.end());
  return data;
}

}  // namespace

// A short APDU taken apart: header, command data, expected length (Le 0
// means 256).
struct CardApplication::Command {
  std::uint8_t cla, ins, p1, p2;
  std::span<const std::uint8_t> data;
  // Empty when the APDU carries no Le. READ BINARY needs an Le, UPDATE BINARY refuses one, and GET
  // CHALLENGE takes only 4 or 8.
  std::optional<std::size_t> expected;
};

std::array<std::uint8_t, 2> status_word_bytes(std::uint16_t status_word) {
  return {static_cast<std::uint8_t>(status_word >> 8), static_cast<std::uint8_t>(status_word)};
}

// Both files have a fixed size and start as zeros. The label and issuer bytes are cut to fit, and
// shorter ones leave a zero tail. The seed starts the challenge sequence, so two applications
// built with the same seed give the same challenges.
CardApplication::CardApplication(std::string_view label, std::span<const std::uint8_t> issuer, std::uint32_t seed)
    : data_file_(kDataFileSize, 0), issuer_file_(kIssuerFileSize, 0), challenge_state_(seed) {
  std::copy_n(label.begin(), std::min(label.size(), kDataFileSize), data_file_.begin());
  std::copy_n(issuer.begin(), std::min(issuer.size(), kIssuerFileSize), issuer_file_.begin());
}

// Drops the selection and the current file but keeps the file contents and the challenge state, so
// SELECT by name must come again before any file can be reached.
void CardApplication::reset() {
  application_selected_ = false;
  current_file_.reset();
}

// Any id other than kIssuerFile gives the data file; callers pass only ids already checked by
// `select` or `addressed_file`.
const std::vector<std::uint8_t>& CardApplication::file(std::uint16_t id) const {
  return id == kIssuerFile ? issuer_file_ : data_file_;
}

std::vector<std::uint8_t>& CardApplication::file_data(std::uint16_t id) {
  return id == kIssuerFile ? issuer_file_ : data_file_;
}

// Length is checked before class. For example, 00 B0 00 00 10 (5 bytes) sets expected to 16. 00 D6
// 00 00 02 AA BB (7 bytes) has Lc 2, so its size is 5 + Lc and there is no Le; one more byte would
// be read as Le. An Lc of 0 is refused.
std::vector<std::uint8_t> CardApplication::respond(std::span<const std::uint8_t> apdu) {
  if (apdu.size() < 4) return answer(sw::kWrongLength);
  Command command{apdu[0], apdu[1], apdu[2], apdu[3], {}, std::nullopt};
  // Cases: header only; header and Le; header, Lc and data; and Le after them.
  if (apdu.size() == 5) {
    command.expected = apdu[4] == 0 ? 256 : apdu[4];
  } else if (apdu.size() > 5) {
    const std::size_t lc = apdu[4];
    if (lc == 0 || (apdu.size() != 5 + lc && apdu.size() != 6 + lc)) return answer(sw::kWrongLength);
    command.data = apdu.subspan(5, lc);
    if (apdu.size() == 6 + lc) command.expected = apdu.back() == 0 ? 256 : apdu.back();
  }
  if (command.cla != kClass) return answer(sw::kUnknownClass);
  switch (command.ins) {
    case kSelect: return select(command);
    case kGetChallenge: return get_challenge(command);
    case kReadBinary: return read_binary(command);
    case kUpdateBinary: return update_binary(command);
    default: return answer(sw::kUnknownInstruction);
  }
}

std::vector<std::uint8_t> CardApplication::select(const Command& command) {
  // P2 is checked before P1, so a bad P2 fails even for an unknown P1.
  if (command.p2 != 0x00 && command.p2 != kNoControlInformation) return answer(sw::kWrongParameters);
  if (command.p1 == kByName) {
    // The name must match the application id exactly. Success clears the current file; failure
    // leaves the selection as it was.
    if (!std::ranges::equal(command.data, kApplicationId)) return answer(sw::kNotFound);
    application_selected_ = true;
    current_file_.reset();
    if (command.p2 == kNoControlInformation) return answer(sw::kOk);
    // FCI template holding the application's name.
    constexpr auto kNameLength = static_cast<std::uint8_t>(kApplicationId.size());
    // FCI 6F L 84 N followed by the id. For a 7-byte id this is 6F 09 84 07 and then the 7 bytes.
    std::vector<std::uint8_t> fci = {0x6F, static_cast<std::uint8_t>(2 + kNameLength), 0x84, kNameLength};
    fci.insert(fci.end(), kApplicationId.begin(), kApplicationId.end());
    return answer(sw::kOk, fci);
  }
  if (command.p1 == 0x00 || command.p1 == 0x02) {
    if (command.data.size() != 2) return answer(sw::kWrongLength);
    // The file id is two bytes, high first. It is refused with kNotFound until the application is
    // selected.
    const std::uint16_t id = static_cast<std::uint16_t>(command.data[0] << 8 | command.data[1]);
    if (!application_selected_ || (id != kDataFile && id != kIssuerFile)) return answer(sw::kNotFound);
    current_file_ = id;
    return answer(sw::kOk);
  }
  return answer(sw::kWrongParameters);
}

std::vector<std::uint8_t> CardApplication::get_challenge(const Command& command) {
  if (command.p1 != 0 || command.p2 != 0) return answer(sw::kWrongParameters);
  if (!command.data.empty() || !command.expected || (*command.expected != 4 && *command.expected != 8)) {
    return answer(sw::kWrongLength);
  }
  std::vector<std::uint8_t> challenge(*command.expected);
  for (std::uint8_t& byte : challenge) {
    // A linear congruential step on the state; each byte is the new state shifted right by 16 and
    // cut to its low 8 bits.
    challenge_state_ = challenge_state_ * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(challenge_state_ >> 16);
  }
  return answer(sw::kOk, challenge);
}

// On failure, writes the status to `status_word` and returns nothing; on success leaves
// `status_word` untouched, so callers set it to kOk first. A short file id must have P1 bits 0x60
// clear, and it becomes the current file even when the command that follows then fails.
std::optional<std::uint16_t> CardApplication::addressed_file(const Command& command, std::uint16_t& status_word) {
  if ((command.p1 & kShortFileId) != 0) {
    const std::uint8_t sfi = command.p1 & 0x1F;
    if ((command.p1 & 0x60) != 0 || !application_selected_ || (sfi != kDataFile && sfi != kIssuerFile)) {
      status_word = sw::kNotFound;
      return std::nullopt;
    }
    current_file_ = sfi;
    return sfi;
  }
  if (!current_file_) status_word = sw::kNoCurrentFile;
  return current_file_;
}

std::vector<std::uint8_t> CardApplication::read_binary(const Command& command) {
  if (!command.data.empty() || !command.expected) return answer(sw::kWrongLength);
  std::uint16_t status_word = sw::kOk;
  const auto id = addressed_file(command, status_word);
  if (!id) return answer(status_word);
  // With a short file id the offset is P2 alone (0–255). Otherwise it is P1<<8 | P2; for example,
  // P1 0x01 and P2 0x20 give 288.
  const std::size_t offset = (command.p1 & kShortFileId) != 0 ? command.p2 : (command.p1 << 8 | command.p2);
  const std::vector<std::uint8_t>& contents = file(*id);
  if (offset >= contents.size()) return answer(sw::kOffsetOutside);
  const std::size_t available = contents.size() - offset;
  // Le 00 (256) asks for whatever there is.
  const std::size_t count = std::min(*command.expected, available);
  std::vector<std::uint8_t> data(contents.begin() + static_cast<std::ptrdiff_t>(offset),
                                 contents.begin() + static_cast<std::ptrdiff_t>(offset + count));
  // For example, with a 32-byte file, offset 24 and Le 16, the reply holds 8 bytes with
  // kEndOfFile; Le 256 returns the same 8 bytes with kOk.
  const bool short_of_le = count < *command.expected && *command.expected != 256;
  return answer(short_of_le ? sw::kEndOfFile : sw::kOk, data);
}

std::vector<std::uint8_t> CardApplication::update_binary(const Command& command) {
  if (command.data.empty() || command.expected) return answer(sw::kWrongLength);
  std::uint16_t status_word = sw::kOk;
  const auto id = addressed_file(command, status_word);
  if (!id) return answer(status_word);
  // The issuer file is read-only. The refusal comes after addressing, so an update by short file
  // id still makes the issuer file current.
  if (*id == kIssuerFile) return answer(sw::kSecurity);
  const std::size_t offset = (command.p1 & kShortFileId) != 0 ? command.p2 : (command.p1 << 8 | command.p2);
  std::vector<std::uint8_t>& contents = file_data(*id);
  if (offset >= contents.size()) return answer(sw::kOffsetOutside);
  // A write that would run past the end is refused as a whole, and nothing is written.
  if (offset + command.data.size() > contents.size()) return answer(sw::kWrongLength);
  std::ranges::copy(command.data, contents.begin() + static_cast<std::ptrdiff_t>(offset));
  return answer(sw::kOk);
}

}  // namespace tagsim
