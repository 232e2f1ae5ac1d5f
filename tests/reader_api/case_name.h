// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace tagport_test {

// Names a table row's test after the row's `name` field.
template <typename Row>
std::string case_name(const ::testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

}  // namespace tagport_test

// Rows print as their name, which keeps the CTest names short.
#define TAGPORT_PRINT_ROW_AS_NAME(Row) \
  [[maybe_unused]] void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
