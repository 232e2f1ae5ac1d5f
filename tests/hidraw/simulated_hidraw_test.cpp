// SPDX-License-Identifier: MIT
// hidrawsim's answers without FUSE: the descriptor it declares is read by
// the library as the report length asked for, and the ioctls come back as
// hidraw gives them.
#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "backends/hid_descriptor.h"
#include "simulated_hidraw.h"

namespace {

struct DescriptorCase {
  std::size_t report_length;
  bool feature_report;
  std::size_t read_as;  // what the library makes of it (0: no feature report)
};

class Descriptor : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(Descriptor, ReadByTheLibraryAsDeclared) {
  const DescriptorCase row = GetParam();
  const auto descriptor = hidrawsim::report_descriptor(row.report_length, row.feature_report);
  EXPECT_EQ(tagport::feature_report_length(descriptor), std::optional<std::size_t>(row.read_as));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Descriptor,
                         ::testing::Values(DescriptorCase{2, true, 2}, DescriptorCase{65, true, 65},
                                           DescriptorCase{300, true, 300}, DescriptorCase{301, true, 301},
                                           DescriptorCase{4096, true, 4096}, DescriptorCase{65, false, 0}));

template <typename Answer>
std::optional<int> ask(hidrawsim::SimulatedHidraw& device, unsigned int command, Answer& answer) {
  return device.ioctl(command, std::span(reinterpret_cast<std::uint8_t*>(&answer), sizeof answer));
}

TEST(SimulatedHidraw, AnswersAsHidrawDoes) {
  hidrawsim::DeviceOptions options;
  options.vendor = 0x10C5;
  options.vanish_after = 2;
  hidrawsim::SimulatedHidraw device(options);

  hidraw_devinfo info{};
  EXPECT_EQ(ask(device, HIDIOCGRAWINFO, info), 0);
  EXPECT_EQ(static_cast<std::uint16_t>(info.vendor), 0x10C5);
  EXPECT_EQ(static_cast<std::uint16_t>(info.product), 0x82CD);
  int size = 0;
  EXPECT_EQ(ask(device, HIDIOCGRDESCSIZE, size), 0);
  hidraw_report_descriptor descriptor{};
  EXPECT_EQ(ask(device, HIDIOCGRDESC, descriptor), 0);
  EXPECT_EQ(descriptor.size, static_cast<std::uint32_t>(size));
  EXPECT_EQ(tagport::feature_report_length(std::span(descriptor.value, descriptor.size)), 65u);
  std::uint32_t unknown = 0;
  EXPECT_EQ(ask(device, HIDIOCGRAWNAME(4), unknown), -ENOTTY);

  // A report of another length is refused, as a stalled transfer would be;
  // one of the right length is taken. Then the device is gone.
  std::vector<std::uint8_t> report(64, 0);
  report[0] = 6;
  EXPECT_EQ(device.ioctl(HIDIOCGFEATURE(64), report), -EPIPE);
  report.resize(65);
  EXPECT_EQ(device.ioctl(HIDIOCGFEATURE(65), report), 65);
  EXPECT_EQ(report[0], 6);
  EXPECT_EQ(report[1], 0x60);  // nothing asked yet: not ready
  EXPECT_EQ(device.ioctl(HIDIOCGFEATURE(65), report), std::nullopt);
  EXPECT_EQ(ask(device, HIDIOCGRAWINFO, info), std::nullopt);
}

}  // namespace
