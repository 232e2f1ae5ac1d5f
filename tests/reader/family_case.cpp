// SPDX-License-Identifier: MIT
#include "family_case.h"

namespace reader_test {

// Every family row gets these options on either link: no cards are laid on the reader, and USB
// reports are 128 bytes long.
RigOptions family_rig_options() {
  RigOptions options;
  options.cards = {};
  options.report_length = 128;
  return options;
}

void check_family_case(Link link, const FamilyCase& row) {
  Rig rig(link, family_rig_options());
  if (row.setup) row.setup(rig);
  // Forgetting here drops the frames the setup's own calls sent, so only the frames of the row's
  // call are compared below.
  rig.forget();
  EXPECT_EQ(row.call(rig.handle()), row.status);
  const std::vector<tagsim::Exchange> sent = rig.exchanges();
  // This is a fatal check, so on a count mismatch the loop never indexes past the end of
  // row.frames.
  ASSERT_EQ(sent.size(), row.frames.size()) << "frames sent";
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_TRUE(sent[i].frame_ok) << "frame " << i;
    EXPECT_EQ(sent[i].command, row.frames[i].command) << "frame " << i;
    EXPECT_EQ(tagsim::hex(sent[i].payload), tagsim::hex(row.frames[i].payload)) << "frame " << i;
  }
  if (row.after) row.after(rig);
}

std::string family_case_name(const ::testing::TestParamInfo<std::tuple<Link, FamilyCase>>& info) {
  return link_name(std::get<0>(info.param)) + std::get<1>(info.param).name;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The uint8 cast wraps around, so n = 3 with first = 0xFE gives FE FF 00.
Bytes sequence_bytes(std::size_t n, std::uint8_t first) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

}  // namespace reader_test
