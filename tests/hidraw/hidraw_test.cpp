// SPDX-License-Identifier: MIT
// The reader library's Linux USB backend against hidrawsim: run inside
// with-hidraw, where /dev/hidraw0 (and more) is the reader simulator behind
// a FUSE file, and no serial port answers. Each suite expects the devices
// its CTest entry asks with-hidraw for (tests/hidraw/CMakeLists.txt):
//
//   UsbReader       a good reader (demo card, processor cards, two ISO 15693
//                   tags), possibly after devices that do not qualify
//   NoUsbReader     one device that does not qualify
//   VanishingReader a reader that goes away after two feature reports
//   StalledReader   a reader that stops answering after two feature reports
//   LyingDescriptor a reader whose descriptor answer claims more bytes than
//                   the answer can hold
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tagport.h"
#include "tagsim/card_application.h"
#include "tagsim/processor_family.h"
#include "tagsim/tagsim.h"
#include "tagsim/vicinity_family.h"
#include "testing.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kHidLink = 1;

// Port 0 leads nowhere: whatever rf_init opens is the USB reader.
class Usb : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAGPORT_COM1", "/nonexistent/no-serial-reader", 1);
    tagport::testing::reset_library_state();
  }
  void TearDown() override { tagport::testing::reset_library_state(); }

  // The feature report length the device declares: the CTest entry says it
  // when it is not the simulator's default.
  static std::uint16_t expected_report_length() {
    const char* length = std::getenv("HIDRAW_TEST_REPORT_LENGTH");
    return static_cast<std::uint16_t>(length != nullptr ? std::atoi(length) : 65);
  }

  // Opens the reader and checks that it is the USB one, with its report length.
  std::int32_t open_usb_reader() {
    const std::int32_t handle = rf_init(0, 115200);
    EXPECT_GT(handle, 0);
    const auto state = tagport::testing::state();
    EXPECT_EQ(state.link_kind, kHidLink);
    EXPECT_EQ(state.feature_report_length, expected_report_length());
    return handle;
  }
};

std::string text_of(const std::uint8_t* bytes) { return reinterpret_cast<const char*>(bytes); }

// The reply data the last successful call brought (rf_get_datalen bytes).
Bytes reply_of(const std::array<std::uint8_t, TAGPORT_MAX_REPLY>& room) {
  return Bytes(room.begin(), room.begin() + rf_get_datalen());
}

// rf_pro_trn's buffer: three header bytes, the APDU's length, the APDU.
Bytes apdu(const Bytes& command) {
  Bytes framed(4 + command.size(), 0);
  framed[3] = static_cast<std::uint8_t>(command.size());
  std::copy(command.begin(), command.end(), framed.begin() + 4);
  return framed;
}

// ---- a good reader ----------------------------------------------------------

using UsbReader = Usb;

// What the desk does at start-up and per card: rf_init(0, 115200) and the
// status probe, then key, card, authentication, blocks 4 and 5, halt, reset.
TEST_F(UsbReader, MemberCardThroughTheDeskSequence) {
  const std::int32_t handle = open_usb_reader();
  std::array<std::uint8_t, 20> status{};
  ASSERT_EQ(rf_get_status(handle, status.data()), 0);

  std::uint32_t serial = 0;
  std::array<std::uint8_t, 16> number{};
  std::array<std::uint8_t, 16> password{};
  EXPECT_EQ(rf_load_key_hex(handle, 0, 1, "1f8e2d7c6b5a"), 0);
  EXPECT_EQ(rf_card(handle, 1, &serial), 0);
  EXPECT_EQ(rf_authentication(handle, 0, 1), 0);
  EXPECT_EQ(rf_read(handle, 4, number.data()), 0);
  EXPECT_EQ(rf_read(handle, 5, password.data()), 0);
  EXPECT_EQ(rf_halt(handle), 0);
  EXPECT_EQ(rf_reset(handle, 10), 0);
  EXPECT_EQ(serial, 0x9E715C3Au);
  EXPECT_EQ(text_of(number.data()), "  20240617 ");
  EXPECT_EQ(text_of(password.data()), "8812");
  EXPECT_EQ(rf_exit(handle), 0);
}

// Replies from 12 to 59 data bytes in one report length: a status text, a
// 16-byte block, APDU answers (the longest fills a 65-byte report to its
// last byte) and a sixteen-slot ISO 15693 inventory.
TEST_F(UsbReader, RepliesOfEveryFamilyAndLength) {
  const std::int32_t handle = open_usb_reader();
  std::array<std::uint8_t, TAGPORT_MAX_REPLY> room{};

  ASSERT_EQ(rf_get_status(handle, room.data()), 0);
  EXPECT_EQ(reply_of(room), Bytes({'T', 'A', 'G', 'S', 'I', 'M', ' ', 'V', '1', '.', '0', 0}));

  std::uint32_t serial = 0;
  ASSERT_EQ(rf_card(handle, 1, &serial), 0);
  ASSERT_EQ(rf_authentication_key(handle, 0, 0, std::array<std::uint8_t, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}.data()),
            0);
  ASSERT_EQ(rf_read(handle, 1, room.data()), 0);
  EXPECT_EQ(rf_get_datalen(), 16);
  ASSERT_EQ(rf_halt(handle), 0);

  ASSERT_EQ(rf_pro_rst(handle, room.data()), 0);
  EXPECT_EQ(reply_of(room), tagsim::demo_type_a_card().ats);
  Bytes select = {0x00, 0xA4, 0x04, 0x00, 0x08};
  select.insert(select.end(), tagsim::kApplicationId.begin(), tagsim::kApplicationId.end());
  ASSERT_EQ(rf_pro_trn(handle, apdu(select).data(), room.data()), 0);
  const Bytes fci = reply_of(room);
  ASSERT_EQ(fci.size(), 14u);
  EXPECT_EQ(Bytes(fci.end() - 2, fci.end()), Bytes({0x90, 0x00}));
  // 57 bytes of file 0001 and the status word: 59 data bytes.
  ASSERT_EQ(rf_pro_trn(handle, apdu({0x00, 0xB0, 0x81, 0x00, 57}).data(), room.data()), 0);
  const Bytes file = reply_of(room);
  ASSERT_EQ(file.size(), 59u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 11), "TYPE A CARD");
  EXPECT_EQ(Bytes(file.end() - 2, file.end()), Bytes({0x90, 0x00}));

  std::array<std::uint8_t, TAGPORT_INVENTORY_ROOM> found{};
  ASSERT_EQ(rf_inventory(handle, 0, 0, found.data()), 0);
  const auto tags = tagsim::demo_vicinity_tags();
  Bytes expected = {19};
  for (std::size_t i = 0; i < 2; ++i) {
    expected.push_back(tags[i].dsfid);
    expected.insert(expected.end(), tags[i].uid.begin(), tags[i].uid.end());
  }
  EXPECT_EQ(Bytes(found.begin(), found.begin() + 19), expected);
  EXPECT_EQ(rf_exit(handle), 0);
}

// The exclusive lock: while another process holds the device, rf_init passes
// it over; once that process has let go, rf_init takes it.
TEST_F(UsbReader, PassedOverWhileAnotherProcessHoldsIt) {
  int held[2];
  int release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(held[0]);
    ::close(release[1]);
    const int fd = ::open("/dev/hidraw0", O_RDWR);
    const char locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    (void)!::write(held[1], &locked, 1);
    char ignored = 0;
    (void)!::read(release[0], &ignored, 1);
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(release[0]);
  char locked = 0;
  ASSERT_EQ(::read(held[0], &locked, 1), 1);
  EXPECT_EQ(locked, 'y');

  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);

  ::close(release[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ::close(held[0]);
  const std::int32_t handle = open_usb_reader();
  std::array<std::uint8_t, 20> text{};
  EXPECT_EQ(rf_get_status(handle, text.data()), 0);
  EXPECT_EQ(rf_exit(handle), 0);
}

// ---- devices that do not qualify -----------------------------------------

using NoUsbReader = Usb;

TEST_F(NoUsbReader, RfInitPassesTheDeviceOver) {
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);
  EXPECT_NE(tagport::testing::state().link_kind, kHidLink);
}

// ---- a reader that goes away or stops answering -----------------------------

// Two exchanges with a reader that no longer answers: each fails with the
// HID status in bounded time (the test's time limit is the bound).
void expect_exchanges_fail(std::int32_t handle) {
  std::array<std::uint8_t, 20> status{};
  EXPECT_EQ(rf_get_status(handle, status.data()), TAGPORT_E_HID_IO);
  EXPECT_EQ(rf_halt(handle), TAGPORT_E_HID_IO);
}

using VanishingReader = Usb;

// The command report goes out and the first poll says "not ready"; then the
// reader is gone. The next rf_init finds no reader.
TEST_F(VanishingReader, GoneInTheMiddleOfAnExchange) {
  const std::int32_t handle = open_usb_reader();
  expect_exchanges_fail(handle);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);
  EXPECT_EQ(rf_exit(handle), 0);
}

using StalledReader = Usb;

// Every report after the first two times out in the kernel (ETIMEDOUT).
TEST_F(StalledReader, StopsAnsweringInTheMiddleOfAnExchange) {
  const std::int32_t handle = open_usb_reader();
  expect_exchanges_fail(handle);
  EXPECT_EQ(rf_exit(handle), 0);
}

// ---- a descriptor answer that claims more than it holds --------------------

using LyingDescriptor = Usb;

// Only the bytes asked for are the descriptor: the reader is found by what
// they say, and nothing beyond the answer's buffer is read.
TEST_F(LyingDescriptor, SizeBeyondTheAnswerIsNotBelieved) {
  const std::int32_t handle = open_usb_reader();
  std::array<std::uint8_t, 20> status{};
  EXPECT_EQ(rf_get_status(handle, status.data()), 0);
  EXPECT_EQ(rf_exit(handle), 0);
}

}  // namespace
