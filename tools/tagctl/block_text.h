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

// The status in words: the library's text for its own statuses, "the
// reader refused the command" for the reader's (1..255, whose meaning is
// the reader's).
std::string explain_status(int status);
// "status N: WORDS", the one way tagctl prints a status (N in decimal).
std::string status_text(int status);

}  // namespace tagctl
