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
  if (status > 0) return "the reader refused the command";
  switch (status) {
    case TAGPORT_E_HID_IO: return "the USB reader did not take or give a report (is it still plugged in?)";
    case TAGPORT_E_REPORT_ID: return "the USB reader answered with a report of another kind";
    case TAGPORT_E_CHECK: return "the reader's answer was garbled (its check failed)";
    case TAGPORT_E_NO_ANSWER: return "the reader did not answer in time";
    case TAGPORT_E_OPEN: return "the port cannot be opened, or no reader answers on it";
    case TAGPORT_E_PORT_STATE: return "the port's settings cannot be read (is it a serial port?)";
    case TAGPORT_E_PORT_CONFIG: return "the port cannot be configured";
    case TAGPORT_E_ACCESS: return "access to the port is denied, or another program is using it";
    case TAGPORT_E_HANDLE_ZERO: return "there is no open reader";
    case TAGPORT_E_ARGUMENT: return "the library refused an argument as out of range";
    case TAGPORT_E_VERIFY: return "the block read back differs from what was written";
    case TAGPORT_E_REPLY_TOO_LONG: return "the reader's answer was longer than expected";
    case TAGPORT_E_REPLY_TOO_SHORT: return "the reader's answer was shorter than expected";
    case TAGPORT_E_WRONG_ECHO: return "the card's answer did not echo the command";
    case TAGPORT_E_ERROR_WITHOUT_CODE: return "the card flagged an error in its answer but gave no error code";
    default: return "library status " + std::to_string(status);
  }
}

std::string status_text(int status) { return "status " + std::to_string(status) + ": " + explain_status(status); }

}  // namespace tagctl
