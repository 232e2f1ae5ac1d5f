// SPDX-License-Identifier: MIT
// How tagctl words what processor cards and vicinity tags answer: status
// words, the ISO 15693 error codes, UIDs and a tag's system information.
// Pure text, no reader code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tagctl {

// "9000 (done)", "6A82 (file or application not found)", ...
std::string status_word_text(std::uint16_t status_word);
// The command did what it was asked (9000), possibly with a warning or more
// data to fetch (61xx, 62xx).
bool status_word_done(std::uint16_t status_word);

// A vicinity function's status: the ISO 15693 error codes a tag answers in
// words, other reader statuses and the library's statuses as explain_status
// words them.
std::string vicinity_status_text(int status);
// The same as the cause of a failed step: the tag's error code in words,
// empty for the other statuses.
std::string vicinity_cause(int status);

using VicinityUid = std::array<std::uint8_t, 8>;
// A UID as people write it, most significant byte first ("E004..."), from
// the bytes in the order the card sends them (least significant first).
std::string uid_text(std::span<const std::uint8_t, 8> card_order);
// 16 hexadecimal digits, most significant byte first, to card order; empty
// when the text is not that.
std::optional<VicinityUid> parse_uid(std::string_view text);

// rf_get_sysinfo's area (length, information flags, UID, optional fields)
// as "DSFID 11, AFI 00, 28 blocks of 4 bytes, IC reference 01".
std::string system_information_text(std::span<const std::uint8_t> area);

}  // namespace tagctl
