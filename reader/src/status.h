// SPDX-License-Identifier: MIT
// The library's statuses as C++ constants, from the one list in tagport.h.
#pragma once

#include <cstdint>

#include "tagport.h"

namespace tagport::status {

inline constexpr std::int16_t kOk = TAGPORT_OK;
inline constexpr std::int16_t kHidIo = TAGPORT_E_HID_IO;
inline constexpr std::int16_t kReportId = TAGPORT_E_REPORT_ID;
inline constexpr std::int16_t kCheck = TAGPORT_E_CHECK;
inline constexpr std::int16_t kNoAnswer = TAGPORT_E_NO_ANSWER;
inline constexpr std::int16_t kOpen = TAGPORT_E_OPEN;
inline constexpr std::int16_t kPortState = TAGPORT_E_PORT_STATE;
inline constexpr std::int16_t kPortConfig = TAGPORT_E_PORT_CONFIG;
inline constexpr std::int16_t kAccess = TAGPORT_E_ACCESS;
inline constexpr std::int16_t kHandleZero = TAGPORT_E_HANDLE_ZERO;
inline constexpr std::int16_t kArgument = TAGPORT_E_ARGUMENT;
inline constexpr std::int16_t kVerify = TAGPORT_E_VERIFY;
inline constexpr std::int16_t kReplyTooLong = TAGPORT_E_REPLY_TOO_LONG;
inline constexpr std::int16_t kReplyTooShort = TAGPORT_E_REPLY_TOO_SHORT;
inline constexpr std::int16_t kWrongEcho = TAGPORT_E_WRONG_ECHO;
inline constexpr std::int16_t kErrorWithoutCode = TAGPORT_E_ERROR_WITHOUT_CODE;

// Value blocks.
inline constexpr std::int16_t kValueFormat = TAGPORT_E_VALUE_FORMAT;
inline constexpr std::int16_t kValueRead = TAGPORT_E_VALUE_READ;
inline constexpr std::int16_t kValueTooSmall = TAGPORT_E_VALUE_TOO_SMALL;
inline constexpr std::int16_t kValueOverflow = TAGPORT_E_VALUE_OVERFLOW;

// Processor cards.
inline constexpr std::int16_t kPpsAnswer = TAGPORT_E_PPS_ANSWER;
inline constexpr std::int16_t kBlockEcho = TAGPORT_E_BLOCK_ECHO;
inline constexpr std::int16_t kTclPpsAnswer = TAGPORT_E_TCL_PPS_ANSWER;

// Vicinity cards.
inline constexpr std::int16_t kOddBlock = TAGPORT_E_ODD_BLOCK;
inline constexpr std::int16_t kConfigMode = TAGPORT_E_CONFIG_MODE;
inline constexpr std::int16_t kBlockDiffers = TAGPORT_E_BLOCK_DIFFERS;
inline constexpr std::int16_t kPortEcho = TAGPORT_E_PORT_ECHO;

// Other tag families.
inline constexpr std::int16_t kSrix4kSelect = TAGPORT_E_SRIX4K_SELECT;
inline constexpr std::int16_t kAt080Write = TAGPORT_E_AT080_WRITE;
inline constexpr std::int16_t kAt080Authen = TAGPORT_E_AT080_AUTHEN;
inline constexpr std::int16_t kAt080WriteVal = TAGPORT_E_AT080_WRITE_VAL;
inline constexpr std::int16_t kAt080Decrement = TAGPORT_E_AT080_DECREMENT;
inline constexpr std::int16_t kAt080Commit = TAGPORT_E_AT080_COMMIT;
inline constexpr std::int16_t kAt080Halt = TAGPORT_E_AT080_HALT;
inline constexpr std::int16_t kAt080Increment = TAGPORT_E_AT080_INCREMENT;
inline constexpr std::int16_t kAt080WriteKey = TAGPORT_E_AT080_WRITE_KEY;
inline constexpr std::int16_t kAt080WriteAfi = TAGPORT_E_AT080_WRITE_AFI;

}  // namespace tagport::status
