// SPDX-License-Identifier: MIT
// One row of a command family's table against the simulated reader: what is
// laid on or set in the reader first, the call, its status, every frame it
// sent, and what the simulated hardware holds afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "rig.h"

namespace reader_test {

struct SentFrame {
  std::uint8_t command;
  Bytes payload;
};

struct FamilyCase {
  std::string name;
  std::function<void(Rig&)> setup;                 // may be empty
  std::function<std::int16_t(std::int32_t)> call;  // also checks what it got back
  std::int16_t status;
  std::vector<SentFrame> frames;  // every frame the call sent, in order
  std::function<void(Rig&)> after = nullptr;
};
inline void PrintTo(const FamilyCase& row, std::ostream* out) { *out << row.name; }

// A reader without cards, whose USB reports carry the 64-byte transfers.
RigOptions family_rig_options();

// Runs the row on a fresh rig and checks status, frames and `after`.
void check_family_case(Link link, const FamilyCase& row);

std::string family_case_name(const ::testing::TestParamInfo<std::tuple<Link, FamilyCase>>& info);

// A row that names only the last frame its call sends (the processor-card
// and vicinity tables): the row's setup on `rig`, its simulator faults
// switched on, then the call's status, the last frame and `after`.
template <typename Row>
void check_last_frame(Rig& rig, const Row& row) {
  if (row.setup) row.setup(rig);
  rig.forget();
  for (const std::string& fault : row.faults) ASSERT_TRUE(rig.faults().set(fault)) << fault;
  EXPECT_EQ(row.call(rig.handle()), row.status);
  rig.expect_last(row.command, row.payload);
  if (row.after) row.after(rig);
}

Bytes cat(std::initializer_list<Bytes> parts);
// 0x00, 0x01, ... from `first`: bytes that show where they landed.
Bytes sequence_bytes(std::size_t n, std::uint8_t first = 0);

}  // namespace reader_test
