// SPDX-License-Identifier: MIT
// Every status the library can return has words of its own; the reader's
// statuses are named by number; nothing else passes for a status.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tagport.h"

namespace {

constexpr const char* kUnknown = "not a status of this library";

// Every negative status of the public header.
constexpr std::int16_t kLibraryStatuses[] = {
    TAGPORT_E_HID_IO,
    TAGPORT_E_REPORT_ID,
    TAGPORT_E_CHECK,
    TAGPORT_E_NO_ANSWER,
    TAGPORT_E_OPEN,
    TAGPORT_E_PORT_STATE,
    TAGPORT_E_PORT_CONFIG,
    TAGPORT_E_ACCESS,
    TAGPORT_E_HANDLE_ZERO,
    TAGPORT_E_ARGUMENT,
    TAGPORT_E_VERIFY,
    TAGPORT_E_REPLY_TOO_LONG,
    TAGPORT_E_REPLY_TOO_SHORT,
    TAGPORT_E_WRONG_ECHO,
    TAGPORT_E_ERROR_WITHOUT_CODE,
    TAGPORT_E_VALUE_FORMAT,
    TAGPORT_E_VALUE_READ,
    TAGPORT_E_VALUE_TOO_SMALL,
    TAGPORT_E_VALUE_OVERFLOW,
    TAGPORT_E_PPS_ANSWER,
    TAGPORT_E_BLOCK_ECHO,
    TAGPORT_E_TCL_PPS_ANSWER,
    TAGPORT_E_ODD_BLOCK,
    TAGPORT_E_CONFIG_MODE,
    TAGPORT_E_BLOCK_DIFFERS,
    TAGPORT_E_PORT_ECHO,
    TAGPORT_E_SRIX4K_SELECT,
    TAGPORT_E_AT080_WRITE,
    TAGPORT_E_AT080_AUTHEN,
    TAGPORT_E_AT080_WRITE_VAL,
    TAGPORT_E_AT080_DECREMENT,
    TAGPORT_E_AT080_COMMIT,
    TAGPORT_E_AT080_HALT,
    TAGPORT_E_AT080_INCREMENT,
    TAGPORT_E_AT080_WRITE_KEY,
    TAGPORT_E_AT080_WRITE_AFI,
};

TEST(StatusText, EveryLibraryStatusHasWordsOfItsOwn) {
  std::set<std::string> texts;
  std::set<std::int16_t> values;
  for (const std::int16_t status : kLibraryStatuses) {
    const char* text = tagport_status_text(status);
    ASSERT_NE(text, nullptr) << status;
    EXPECT_STRNE(text, kUnknown) << status;
    EXPECT_GT(std::strlen(text), 8u) << status;
    // One value, one text: a value that two families share is named once.
    if (values.insert(status).second) {
      EXPECT_TRUE(texts.insert(text).second) << status << ": " << text;
    }
  }
  EXPECT_STREQ(tagport_status_text(TAGPORT_OK), "success");
  EXPECT_STREQ(tagport_status_text(TAGPORT_E_REPLY_TOO_SHORT),
               "the reader's reply was shorter than the command's reply");
}

TEST(StatusText, ReaderStatusesByNumber) {
  EXPECT_STREQ(tagport_status_text(1), "reader status 1");
  EXPECT_STREQ(tagport_status_text(9), "reader status 9");
  EXPECT_STREQ(tagport_status_text(10), "reader status 10");
  EXPECT_STREQ(tagport_status_text(99), "reader status 99");
  EXPECT_STREQ(tagport_status_text(100), "reader status 100");
  EXPECT_STREQ(tagport_status_text(255), "reader status 255");
}

TEST(StatusText, AnythingElseIsNoStatus) {
  for (const int status : {256, 32767, -3, -99, -104, -32768}) {
    EXPECT_STREQ(tagport_status_text(static_cast<std::int16_t>(status)), kUnknown) << status;
  }
}

// Constant texts: the same pointer every time, nothing to free.
TEST(StatusText, TheSameTextEveryTime) {
  EXPECT_EQ(tagport_status_text(-17), tagport_status_text(-17));
  EXPECT_EQ(tagport_status_text(42), tagport_status_text(42));
}

}  // namespace
