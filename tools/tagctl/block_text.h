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

// The status as an operator can read it: library statuses in words, reader
// statuses as "the reader refused (status N)".
std::string explain_status(int status);

}  // namespace tagctl
