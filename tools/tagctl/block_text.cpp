// SPDX-License-Identifier: MIT
#include "block_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "tagport.h"

namespace tagctl {

std::string block_text(std::span<const std::uint8_t> block) {
  const auto end = std::find(block.begin(), block.end(), std::uint8_t{0});
  auto first = block.begin();
  auto last = end;
  while (first != last && *first <= 32) ++first;
  while (last != first && *(last - 1) <= 32) --last;
  return std::string(first, last);
}

std::string gbk_to_utf8(std::string_view gbk) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  iconv_t converter = iconv_open("UTF-8", "GBK");
  if (converter == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return std::string(gbk);
  std::string out;
  std::string in(gbk);
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char buffer[256];
  while (in_left > 0) {
    char* out_at = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
    out.append(buffer, static_cast<std::size_t>(out_at - buffer));
    if (done == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Not GBK (or cut off at the end): mark it and go on with the next byte.
      out.append(kReplacement);
      ++in_at;
      --in_left;
    }
  }
  iconv_close(converter);
  return out;
}

std::string explain_status(int status) {
  if (status > 0 && status <= 255) return "the reader refused the command";
  return tagport_status_text(static_cast<std::int16_t>(status));
}

std::string status_line(int status, const std::string& words) {
  return "status " + std::to_string(status) + ": " + words;
}

std::string status_text(int status) { return status_line(status, explain_status(status)); }

}  // namespace tagctl
