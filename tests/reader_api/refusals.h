// SPDX-License-Identifier: MIT
// Refusals that must happen before anything reaches the reader: a recording
// port proves that not a single byte was written. Each command family
// instantiates the two tables in a file of its own, inside this namespace
// (the suite is named by its plain name):
//
//   namespace tagport_test {
//   INSTANTIATE_TEST_SUITE_P(Value, ArgumentRefused,
//                            ::testing::Values(Refusal{"name", [](std::int32_t h) { ... }}, ...),
//                            case_name<Refusal>);
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "case_name.h"
#include "fakes.h"
#include "testing.h"

namespace tagport_test {

struct Refusal {
  const char* name;
  std::function<std::int16_t(std::int32_t handle)> call;
};
inline void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }

class NothingSent : public ::testing::TestWithParam<Refusal> {
 protected:
  void SetUp() override {
    tagport::testing::reset_library_state();
    handle_ = tagport::testing::adopt_serial(std::make_unique<RecordingSerial>(record_));
    ASSERT_GT(handle_, 0);
  }
  void TearDown() override { tagport::testing::reset_library_state(); }

  std::shared_ptr<SerialRecord> record_ = std::make_shared<SerialRecord>();
  std::int32_t handle_ = 0;
};

// The call returns -48 and sends nothing; the library state is unchanged.
class ArgumentRefused : public NothingSent {};

// The call, given handle 0, returns -37 and sends nothing.
class HandleZeroRefused : public NothingSent {};

}  // namespace tagport_test
