// SPDX-License-Identifier: MIT
// How a 16-byte card block becomes text, the way the front desk reads its
// member cards: cut at the first zero byte, trim bytes up to and including
// space at both ends; the bytes are GBK.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tagctl {

std::string block_text(std::span<const std::uint8_t> block);

// GBK to UTF-8 for the terminal; a byte that is not GBK becomes U+FFFD.
std::string gbk_to_utf8(std::string_view gbk);

// The status in words: the library's own words for its statuses
// (tagport_status_text), "the reader refused the command" for the reader's.
std::string explain_status(int status);
// "status N: WORDS" for the status's own words, the one way tagctl prints
// a status (N in decimal).
std::string status_text(int status);

// The number and the words together, as tagctl reports a status:
// "status -101: the reader's reply was shorter than the command's reply".
std::string status_line(int status, const std::string& words);

}  // namespace tagctl
