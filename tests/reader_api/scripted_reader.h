// SPDX-License-Identifier: MIT
// A scripted USB reader for the replies a simulator would not give: each
// test queues the reply reports the library is to read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "checks.h"
#include "fakes.h"
#include "tagport.h"
#include "testing.h"

namespace tagport_test {

using Bytes = std::vector<std::uint8_t>;

// The parts one after the other.
inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// An AT88RF020 reply: three bytes of the reader, the answer length n, the answer.
inline Bytes tag_reply(const Bytes& answer) {
  return cat({{0x00, 0x00, 0x00, static_cast<std::uint8_t>(answer.size())}, answer});
}

// A0 A1 A2 ...: bytes that show where they landed.
inline Bytes counting(std::size_t n) {
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(0xA0 + i);
  return data;
}

class HidReply : public ::testing::Test {
 protected:
  void SetUp() override {
    tagport::testing::reset_library_state();
    script_ = std::make_shared<HidScript>();
  }
  void TearDown() override { tagport::testing::reset_library_state(); }

  std::int32_t open_reader(std::size_t report_length = 64) {
    script_->report_length = report_length;
    const std::int32_t handle = tagport::testing::adopt_hid(std::make_unique<ScriptedHid>(script_));
    EXPECT_GT(handle, 0);
    // Short waits keep the not-ready cases quick; the poll interval stays 10 ms.
    usb_set_timeouts(30);
    return handle;
  }

  std::shared_ptr<HidScript> script_;
};

}  // namespace tagport_test
