// SPDX-License-Identifier: MIT
// The exports that only touch library-wide state, and rf_init's choice of
// link and its failures to open a port.
#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "tagport.h"
#include "testing.h"

namespace {

using tagport_test::HidScript;
using tagport_test::ScriptedHid;

// Each test starts and ends from a reset library state, and SetUp installs a finder that returns
// an empty pointer. So rf_init finds no USB reader and goes on to the serial port named in the
// environment, unless a test calls offer_hid_reader.
class LibraryState : public ::testing::Test {
 protected:
  // Resetting first means nothing an earlier test changed, such as the link kind or a timeout, is
  // seen here.
  void SetUp() override {
    tagport::testing::reset_library_state();
    // No USB reader unless a test offers one.
    tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
  }
  // The environment belongs to the whole process, so a port path set with setenv would otherwise
  // still be read by rf_init in later tests.
  void TearDown() override {
    tagport::testing::reset_library_state();
    unsetenv("TAGPORT_COM1");
    unsetenv("TAGPORT_COM10");
  }

  // Replaces the finder with one that wraps a new HidScript in a ScriptedHid each time it runs.
  // report_length is the feature report length the device claims: rf_init copies it into
  // feature_report_length, or skips the device when it is too long, as 301 is.
  static void offer_hid_reader(std::size_t report_length) {
    tagport::testing::set_hid_finder([report_length] {
      auto script = std::make_shared<HidScript>();
      script->report_length = report_length;
      return std::unique_ptr<tagport::HidTransport>(std::make_unique<ScriptedHid>(script));
    });
  }
};

TEST_F(LibraryState, DefaultsAfterLoad) {
  const auto s = tagport::testing::state();
  EXPECT_EQ(s.link_kind, 0u);
  EXPECT_EQ(s.sequence, 0);
  EXPECT_EQ(s.check_mode, 0);
  EXPECT_EQ(s.last_reply_length, 0);
  EXPECT_EQ(s.feature_report_length, 0);
  EXPECT_EQ(s.reply_timeout_ms, 5000u);
  EXPECT_EQ(s.poll_interval_ms, 10u);
  EXPECT_EQ(s.reader_mode, 0u);
  EXPECT_EQ(s.host_485, 0);
  EXPECT_EQ(s.card_identifier, 0);
  EXPECT_EQ(s.time_slots, 1);
  EXPECT_EQ(rf_get_timeslots(), 1);
  EXPECT_EQ(rf_get_datalen(), 0);
}

// Filling the buffer with '#' shows where writing stops: 18 characters, a zero byte at index 18,
// and index 19 left as it was.
TEST_F(LibraryState, LibVerWritesTheVersionAndAZeroByte) {
  std::array<char, 24> text;
  text.fill('#');
  EXPECT_EQ(lib_ver(text.data()), TAGPORT_OK);
  EXPECT_EQ(std::string(text.data()), "NTX##DRVSFT-V2.0.0");
  EXPECT_EQ(text[18], '\0');
  EXPECT_EQ(text[19], '#');
  EXPECT_EQ(lib_ver(nullptr), TAGPORT_E_ARGUMENT);
}

// Only 0, 1 and 0x81 are stored; 2 and 0x80 are refused with TAGPORT_E_ARGUMENT and leave the
// earlier 0x81 in place.
TEST_F(LibraryState, SetHostCheckStoresOnlyTheThreeModes) {
  EXPECT_EQ(set_host_check(0x81), TAGPORT_OK);
  EXPECT_EQ(tagport::testing::state().check_mode, 0x81);
  EXPECT_EQ(set_host_check(2), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(set_host_check(0x80), TAGPORT_E_ARGUMENT);
  EXPECT_EQ(tagport::testing::state().check_mode, 0x81);
  EXPECT_EQ(set_host_check(1), TAGPORT_OK);
  EXPECT_EQ(tagport::testing::state().check_mode, 1);
  EXPECT_EQ(set_host_check(0), TAGPORT_OK);
  EXPECT_EQ(tagport::testing::state().check_mode, 0);
}

TEST_F(LibraryState, UsbSetTimeoutsSetsTimeoutAndPollInterval) {
  EXPECT_EQ(usb_set_timeouts(1000), 1000u);
  EXPECT_EQ(tagport::testing::state().reply_timeout_ms, 1000u);
  EXPECT_EQ(tagport::testing::state().poll_interval_ms, 10u);
}

// Set_Reader_Mode stores and returns any value, 200 included, while set_host_485 stores any
// non-zero value as 1.
TEST_F(LibraryState, ReaderModeAndRs485Flag) {
  EXPECT_EQ(Set_Reader_Mode(1), 1);
  EXPECT_EQ(tagport::testing::state().reader_mode, 1u);
  EXPECT_EQ(Set_Reader_Mode(200), 200);
  EXPECT_EQ(tagport::testing::state().reader_mode, 200u);
  EXPECT_EQ(set_host_485(7), TAGPORT_OK);
  EXPECT_EQ(tagport::testing::state().host_485, 1);
  EXPECT_EQ(set_host_485(0), TAGPORT_OK);
  EXPECT_EQ(tagport::testing::state().host_485, 0);
}

// Timeouts set before rf_init are lost: opening the USB reader sets reply_timeout_ms back to 5000,
// and only a call made after rf_init keeps its value.
TEST_F(LibraryState, UsbReaderWinsAndResetsItsTimeouts) {
  usb_set_timeouts(1000);
  offer_hid_reader(64);
  const std::int32_t handle = rf_init(5, 4800);  // port and baud are not used
  ASSERT_GT(handle, 0);
  const auto s = tagport::testing::state();
  EXPECT_EQ(s.link_kind, 1u);
  EXPECT_EQ(s.feature_report_length, 64);
  EXPECT_EQ(s.reply_timeout_ms, 5000u);
  usb_set_timeouts(1000);
  EXPECT_EQ(tagport::testing::state().reply_timeout_ms, 1000u);
}

// Port 0 is looked up as TAGPORT_COM1. With the oversized reader skipped and that path missing,
// rf_init fails with TAGPORT_E_OPEN and link_kind stays 0.
TEST_F(LibraryState, UsbReaderWithReportsLongerThanOurBuffersIsSkipped) {
  offer_hid_reader(301);
  setenv("TAGPORT_COM1", "/nonexistent/tagport-port", 1);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);
  EXPECT_EQ(tagport::testing::state().link_kind, 0u);
}

// rf_exit closes the handle but keeps link_kind and every setting made before it; only the failed
// serial open further down changes link_kind.
TEST_F(LibraryState, ExitAndInitLeaveTheRestOfTheStateAlone) {
  offer_hid_reader(64);
  ASSERT_EQ(set_host_check(0x81), TAGPORT_OK);
  Set_Reader_Mode(1);
  usb_set_timeouts(700);
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);
  // Set again because rf_init put the reply timeout back to 5000.
  usb_set_timeouts(700);
  EXPECT_EQ(rf_exit(handle), TAGPORT_OK);
  auto s = tagport::testing::state();
  EXPECT_EQ(s.link_kind, 1u);
  EXPECT_EQ(s.check_mode, 0x81);
  EXPECT_EQ(s.reader_mode, 1u);
  EXPECT_EQ(s.reply_timeout_ms, 700u);

  // A failed serial open switches the link kind back, nothing else.
  tagport::testing::set_hid_finder([] { return std::unique_ptr<tagport::HidTransport>(); });
  setenv("TAGPORT_COM1", "/nonexistent/tagport-port", 1);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);
  s = tagport::testing::state();
  EXPECT_EQ(s.link_kind, 0u);
  EXPECT_EQ(s.check_mode, 0x81);
}

// Two rf_init calls with a reader on offer give two distinct positive handles, each closed by its
// own rf_exit.
TEST_F(LibraryState, EachInitOpensANewHandle) {
  offer_hid_reader(64);
  const std::int32_t first = rf_init(0, 9600);
  const std::int32_t second = rf_init(0, 9600);
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(rf_exit(first), TAGPORT_OK);
  EXPECT_EQ(rf_exit(second), TAGPORT_OK);
}

// ---- Opening serial ports (POSIX backend) ---------------------------------

class SerialOpen : public LibraryState {
 protected:
  // openpty gives a terminal pair. The slave's path is handed to rf_init as a real serial device,
  // and the master end lets the test read what the library wrote to it.
  void SetUp() override {
    LibraryState::SetUp();
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    slave_path_ = ttyname(slave_);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
    LibraryState::TearDown();
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

TEST_F(SerialOpen, MissingPortIsMinus32) {
  setenv("TAGPORT_COM1", "/nonexistent/tagport-port", 1);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_OPEN);
}

// Port 9 maps to TAGPORT_COM10. TAGPORT_COM1 names the working terminal, so TAGPORT_E_OPEN here
// can only come from the missing path in TAGPORT_COM10.
TEST_F(SerialOpen, PortNineIsCom10) {
  setenv("TAGPORT_COM10", "/nonexistent/tagport-com10", 1);
  setenv("TAGPORT_COM1", slave_path_.c_str(), 1);
  EXPECT_EQ(rf_init(9, 115200), TAGPORT_E_OPEN);
}

// A plain file opens but is no terminal, which gives TAGPORT_E_PORT_STATE rather than
// TAGPORT_E_OPEN. The process id in the name keeps parallel runs from sharing the file.
TEST_F(SerialOpen, NotASerialPortIsMinus33) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("tagport-not-a-port-" + std::to_string(getpid()));
  std::ofstream(file) << "x";
  setenv("TAGPORT_COM1", file.c_str(), 1);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_PORT_STATE);
  std::filesystem::remove(file);
}

// Another descriptor holds an exclusive flock on the terminal, and rf_init then returns
// TAGPORT_E_ACCESS.
TEST_F(SerialOpen, PortInUseIsMinus36) {
  const int holder = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  setenv("TAGPORT_COM1", slave_path_.c_str(), 1);
  EXPECT_EQ(rf_init(0, 115200), TAGPORT_E_ACCESS);
  ::close(holder);
}

// Nobody answers the handshake: the status probe fails and the port is
// closed again, so that it can be opened once more.
TEST_F(SerialOpen, PortWithoutReaderIsMinus32AndClosedAgain) {
  setenv("TAGPORT_COM1", slave_path_.c_str(), 1);
  EXPECT_EQ(rf_init(0, 14400), TAGPORT_E_OPEN);
  // The exclusive non-blocking lock succeeds only if the library let go of the port after the
  // failed probe.
  const int again = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(again, 0);
  EXPECT_EQ(flock(again, LOCK_EX | LOCK_NB), 0) << "the port was left open";
  ::close(again);
  // Three handshakes went out: purge, STX, nothing back.
  std::array<std::uint8_t, 16> seen{};
  // The master end returns the bytes the library wrote to the slave; one read of up to 16 bytes
  // must yield exactly three.
  const ssize_t n = ::read(master_, seen.data(), seen.size());
  EXPECT_EQ(n, 3);
  EXPECT_EQ(seen[0], 0x02);
}

}  // namespace
