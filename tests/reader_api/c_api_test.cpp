// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

// Defined in the C file; returns 0, or the number of the first failed check.
extern "C" int tagport_c_api_check(void);

TEST(CApi, ExportsAreCallableFromC) { EXPECT_EQ(tagport_c_api_check(), 0); }
