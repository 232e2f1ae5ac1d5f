// SPDX-License-Identifier: MIT
// Every status in words, for the people who read logs and tool output. The
// texts are constants: nothing is allocated, and no call returns null.
#include <array>
#include <cstdint>

#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

// One row of kTexts. tagport_status_text returns the text of the first row whose status matches.
struct StatusText {
  std::int16_t status;
  const char* text;
};

// Where a value has a meaning in more than one family, the text names each.
// clang-format off
constexpr StatusText kTexts[] = {
    {status::kOk, "success"},
    {status::kHidIo, "a USB report could not be written or read, or the handle could not be closed"},
    {status::kReportId, "the USB reader answered with a report of another kind"},
    {status::kCheck, "the reader's reply was garbled (its check failed)"},
    {status::kNoAnswer, "the reader did not answer in time"},
    {status::kOpen, "the port cannot be opened, or no reader answers on it"},
    {status::kPortState, "the port's settings cannot be read"},
    {status::kPortConfig, "the port cannot be configured"},
    {status::kAccess, "access to the port is denied, or another program is using it"},
    {status::kHandleZero, "the handle is 0"},
    {status::kArgument, "an argument is out of range, or a text is malformed"},
    {status::kValueFormat,
     "the value block is inconsistent or the value is refused; or an odd block or an unknown mode (vicinity cards)"},
    {status::kValueRead, "the value block could not be read"},
    {status::kBlockDiffers, "the block written was not confirmed (read back different, or not echoed by the card)"},
    {status::kValueTooSmall, "the decrement is larger than the value"},
    {status::kValueOverflow, "the increment would overflow the value"},
    {status::kVerify, "verification failed: what was read back differs"},
    {status::kPortEcho, "the reader did not echo the port"},
    {status::kPpsAnswer, "the card's parameter selection answer does not name the card"},
    {status::kBlockEcho, "the card's answer does not echo the block header"},
    {status::kSrix4kSelect, "another SRIX4K chip answered the select"},
    {status::kAt080Authen, "the AT080 card did not confirm the authentication"},
    {status::kAt080WriteVal, "the AT080 card did not confirm the value write"},
    {status::kAt080Decrement, "the AT080 card did not confirm the decrement"},
    {status::kAt080Commit, "the AT080 card did not confirm the commit"},
    {status::kAt080Halt, "the AT080 card did not confirm the halt"},
    {status::kAt080Increment, "the AT080 card did not confirm the increment"},
    {status::kAt080WriteKey, "the AT080 card did not confirm the key write"},
    {status::kAt080WriteAfi, "the AT080 card did not confirm the AFI write"},
    {status::kTclPpsAnswer, "the card's parameter selection answer does not begin with D0"},
    {status::kReplyTooLong, "the reader's reply was longer than the command's reply"},
    {status::kReplyTooShort, "the reader's reply was shorter than the command's reply"},
    {status::kWrongEcho, "the reply does not echo the command"},
    {status::kErrorWithoutCode, "the card flagged an error but gave no error code"},
};
// clang-format on

static_assert(status::kValueFormat == status::kOddBlock && status::kValueFormat == status::kConfigMode);
// These equalities are why each pair has a single row in kTexts. If the values ever differ,
// compilation stops here instead of leaving kOddBlock, kConfigMode or kAt080Write without a text.
static_assert(status::kBlockDiffers == status::kAt080Write);

// "reader status 1" .. "reader status 255", built when the library is compiled.
constexpr std::size_t kReaderTextRoom = sizeof "reader status 255";
using ReaderText = std::array<char, kReaderTextRoom>;

// The array starts zero-filled, so each text ends with a terminator and entry 0 stays empty. Entry
// 0 is never returned, because only 1..255 index the array. Example: value 42 gives "reader status
// " then '4' from 42/10%10 and '2' from 42%10.
constexpr std::array<ReaderText, 256> reader_texts() {
  std::array<ReaderText, 256> texts{};
  for (std::size_t value = 1; value < texts.size(); ++value) {
    ReaderText& text = texts[value];
    constexpr char kHead[] = "reader status ";
    std::size_t at = 0;
    for (; kHead[at] != '\0'; ++at) text[at] = kHead[at];
    if (value >= 100) text[at++] = static_cast<char>('0' + value / 100);
    if (value >= 10) text[at++] = static_cast<char>('0' + value / 10 % 10);
    text[at] = static_cast<char>('0' + value % 10);
  }
  return texts;
}

// Built at compile time with static storage, so the returned pointers stay valid for the life of
// the program.
constexpr std::array<ReaderText, 256> kReaderTexts = reader_texts();

}  // namespace
}  // namespace tagport

using namespace tagport;

extern "C" {

const char* TAGPORT_CALL tagport_status_text(std::int16_t status) {
  // Values 1..255 index the prebuilt texts directly. Example: 42 gives "reader status 42". All
  // other values search kTexts row by row.
  if (status >= 1 && status <= 255) return kReaderTexts[static_cast<std::size_t>(status)].data();
  for (const StatusText& entry : kTexts) {
    if (entry.status == status) return entry.text;
  }
  // A constant fallback, so a value outside both sets still gets text and never null.
  return "not a status of this library";
}

}  // extern "C"
