/* SPDX-License-Identifier: MIT */
// The small application every simulated processor card runs (contactless
// type A and type B cards, the contact card, the SAMs): ISO 7816-4 short
// APDUs against one application with two transparent files.
//
//   SELECT by name     00 A4 04 00 08 F0 54 41 47 53 49 4D 01 ("\xF0TAGSIM\x01")
//   SELECT a file      00 A4 00 00 02 00 01   (0001 or 0002, once the application is selected)
//   GET CHALLENGE      00 84 00 00 04|08
//   READ BINARY        00 B0 P1 P2 Le        (offset P1P2, or P1 = 0x80|SFI and offset P2)
//   UPDATE BINARY      00 D6 P1 P2 Lc data
//
// File 0001 (SFI 1): 64 bytes, read and update. File 0002 (SFI 2): 16 bytes,
// read only. The answers and status words are listed in tools/tagsim/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tagsim {

namespace sw {
constexpr std::uint16_t kOk = 0x9000;
constexpr std::uint16_t kEndOfFile = 0x6282;        // the file ended before Le bytes
constexpr std::uint16_t kWrongLength = 0x6700;      // the APDU's lengths do not fit it, or Le is wrong
constexpr std::uint16_t kSecurity = 0x6982;         // the file may not be updated
constexpr std::uint16_t kNoCurrentFile = 0x6986;    // no file selected
constexpr std::uint16_t kNotFound = 0x6A82;         // no such application or file
constexpr std::uint16_t kWrongParameters = 0x6A86;  // P1 P2
constexpr std::uint16_t kOffsetOutside = 0x6B00;    // the offset lies beyond the file
constexpr std::uint16_t kUnknownInstruction = 0x6D00;
constexpr std::uint16_t kUnknownClass = 0x6E00;
}  // namespace sw

constexpr std::array<std::uint8_t, 8> kApplicationId = {0xF0, 'T', 'A', 'G', 'S', 'I', 'M', 0x01};
constexpr std::uint16_t kDataFile = 0x0001;
constexpr std::uint16_t kIssuerFile = 0x0002;
constexpr std::size_t kDataFileSize = 64;
constexpr std::size_t kIssuerFileSize = 16;

class CardApplication {
 public:
  // `label` starts the data file (zeros after it); `issuer` fills the issuer
  // file (at most 16 bytes, zeros after it); `seed` starts the challenges.
  CardApplication(std::string_view label, std::span<const std::uint8_t> issuer, std::uint32_t seed);

  // The answer to one command APDU: the response data, then SW1 SW2.
  std::vector<std::uint8_t> respond(std::span<const std::uint8_t> apdu);
  // Power-up or activation: nothing is selected.
  void reset();

  const std::vector<std::uint8_t>& file(std::uint16_t id) const;

 private:
  struct Command;
  std::vector<std::uint8_t> select(const Command& command);
  std::vector<std::uint8_t> get_challenge(const Command& command);
  std::vector<std::uint8_t> read_binary(const Command& command);
  std::vector<std::uint8_t> update_binary(const Command& command);
  // The file READ and UPDATE address: the current one, or one named by SFI
  // (which becomes current). Empty with the status word to answer.
  std::optional<std::uint16_t> addressed_file(const Command& command, std::uint16_t& status_word);
  std::vector<std::uint8_t>& file_data(std::uint16_t id);

  std::vector<std::uint8_t> data_file_;
  std::vector<std::uint8_t> issuer_file_;
  bool application_selected_ = false;
  std::optional<std::uint16_t> current_file_;
  std::uint32_t challenge_state_;
};

// Status word as its two bytes.
std::array<std::uint8_t, 2> status_word_bytes(std::uint16_t status_word);

}  // namespace tagsim
