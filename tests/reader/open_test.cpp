// SPDX-License-Identifier: MIT
// Opening and closing the reader: rf_init on real pseudo-terminals (with and
// without a reader behind them) and with an in-process USB reader, and the
// tagsim program as another process would use it.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "rig.h"
#include "tagport.h"
#include "testing.h"

// Tests opening and closing the reader library with rf_init and rf_exit on a bare pseudo-terminal,
// on the in-process serial simulator and on the in-process USB simulator, then runs the tagsim
// program as a child process. The Opening fixture resets library state and installs a HID finder
// that finds nothing, so rf_init takes the serial port named by TAGPORT_COMn unless a test
// installs a USB reader of its own. TearDown resets again and clears COM1 and COM10. Program
// starts tagsim with its standard output piped back, reads its ready line and ends it with a
// signal.
extern char** environ;

namespace reader_test {
namespace {

// HID finder that reports no USB reader, so rf_init falls back to the serial port.
std::unique_ptr<tagport::HidTransport> no_usb_reader() { return nullptr; }

class Opening : public ::testing::Test {
 protected:
  // Each test starts from a fresh library with no USB reader visible; tests that want USB install
  // their own finder afterwards.
  void SetUp() override {
    tagport::testing::reset_library_state();
    tagport::testing::set_hid_finder(no_usb_reader);
  }
  void TearDown() override {
    tagport::testing::reset_library_state();
    ::unsetenv("TAGPORT_COM1");
    ::unsetenv("TAGPORT_COM10");
  }
};

// Counts the entries of /proc/self/fd, which include "." and ".." and the directory's own
// descriptor, so only the difference between two counts is meaningful; gives 0 when the directory
// cannot be opened.
int open_descriptors() {
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

TEST_F(Opening, MissingPortCannotBeOpened) {
  ::setenv("TAGPORT_COM1", "/nonexistent/tagsim-reader", 1);
  // A path that cannot be opened yields -32, the same result as a port where no reader answers.
  EXPECT_EQ(rf_init(0, 115200), -32);
}

// A terminal with nobody answering: three unanswered handshakes, then the
// port is closed again.
TEST_F(Opening, PortWithoutReaderIsClosedAgain) {
  // The master side of a fresh pseudo-terminal: its slave path goes to the library and nothing
  // ever answers on the master.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  char name[128] = {};
  ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
  ::setenv("TAGPORT_COM1", name, 1);
  // Equal descriptor counts before and after show that the failed open released the port it had
  // opened.
  const int before = open_descriptors();
  EXPECT_EQ(rf_init(0, 115200), -32);
  EXPECT_EQ(open_descriptors(), before);

  std::string seen;
  std::uint8_t byte = 0;
  pollfd entry{master, POLLIN, 0};
  // Reads what the library wrote, a byte at a time, until nine characters are collected or a
  // second passes with no data; three 0x02 bytes render as "02 02 02 ", nine characters.
  while (seen.size() < 3 * 3 && ::poll(&entry, 1, 1000) == 1 && ::read(master, &byte, 1) == 1) {
    seen += tagsim::hex(std::span(&byte, 1)) + " ";
  }
  EXPECT_EQ(seen, "02 02 02 ");
  ::close(master);
}

TEST_F(Opening, PortHeldByAnotherOpenIsRefused) {
  // Simulated serial reader on its own pseudo-terminal, answering in-process.
  tagsim::SerialReader reader;
  ::setenv("TAGPORT_COM1", reader.slave_path().c_str(), 1);
  const std::int32_t first = rf_init(0, 115200);
  ASSERT_GT(first, 0);
  // A second open of a port that is already open gives -36; the first handle keeps working, and
  // once it is closed the port opens again.
  EXPECT_EQ(rf_init(0, 115200), -36);
  std::uint8_t status[20] = {};
  EXPECT_EQ(rf_get_status(first, status), 0);
  EXPECT_EQ(rf_exit(first), 0);
  const std::int32_t again = rf_init(0, 115200);
  EXPECT_GT(again, 0);
}

// One row: the rate passed to rf_init and the rate the simulator sees on the line.
struct BaudCase {
  std::uint32_t asked;
  unsigned used;
};

// Lets gtest print a row as its asked rate only.
void PrintTo(const BaudCase& row, std::ostream* out) { *out << row.asked; }

class Baud : public Opening, public ::testing::WithParamInterface<BaudCase> {};

TEST_P(Baud, RateOnTheLine) {
  tagsim::SerialReader reader;
  ::setenv("TAGPORT_COM1", reader.slave_path().c_str(), 1);
  ASSERT_GT(rf_init(0, GetParam().asked), 0);
  EXPECT_EQ(reader.baud_rate(), GetParam().used);
}

// 4800 and 0 both come out as 9600 on the line, while 9600, 57600 and 115200 pass unchanged; test
// names are the asked rate.
INSTANTIATE_TEST_SUITE_P(Rates, Baud,
                         ::testing::Values(BaudCase{4800, 9600}, BaudCase{9600, 9600}, BaudCase{57600, 57600},
                                           BaudCase{115200, 115200}, BaudCase{0, 9600}),
                         [](const auto& row_info) { return std::to_string(row_info.param.asked); });

TEST_F(Opening, PortNineIsCom10) {
  tagsim::SerialReader reader;
  ::setenv("TAGPORT_COM10", reader.slave_path().c_str(), 1);
  // Port index 9 reads TAGPORT_COM10, so index n uses COMn+1.
  EXPECT_GT(rf_init(9, 115200), 0);
  EXPECT_EQ(reader.exchanges().size(), 1u);  // the status probe
}

// With both a serial simulator on COM6 and a USB reader, rf_init(5, 4800) picks USB: link kind 1
// and 65-byte feature reports.
TEST_F(Opening, UsbReaderWinsOverSerial) {
  tagsim::SerialReader serial;
  ::setenv("TAGPORT_COM6", serial.slave_path().c_str(), 1);
  tagsim::HidReader usb;
  tagport::testing::set_hid_finder(usb.finder());
  const std::int32_t handle = rf_init(5, 4800);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(tagport::testing::state().link_kind, 1u);
  EXPECT_EQ(tagport::testing::state().feature_report_length, 65u);
  EXPECT_TRUE(usb.exchanges().empty());  // no status probe on USB
  // The halt goes to the USB simulator, whose no-card status comes back as the result; the serial
  // simulator sees nothing.
  EXPECT_EQ(rf_halt(handle), tagsim::status::kNoCard);
  EXPECT_EQ(usb.exchanges().size(), 1u);
  EXPECT_TRUE(serial.exchanges().empty());
  ::unsetenv("TAGPORT_COM6");
}

// The latest rf_init decides the link for every handle.
TEST_F(Opening, LatestOpenDecidesTheLinkKind) {
  // Link kind is library-wide: the first open over USB sets 1, and a second open with the finder
  // removed goes over serial and sets 0 while the first handle is still open.
  tagsim::HidReader usb;
  tagport::testing::set_hid_finder(usb.finder());
  ASSERT_GT(rf_init(0, 115200), 0);
  EXPECT_EQ(tagport::testing::state().link_kind, 1u);
  tagsim::SerialReader serial;
  ::setenv("TAGPORT_COM1", serial.slave_path().c_str(), 1);
  tagport::testing::set_hid_finder(no_usb_reader);
  ASSERT_GT(rf_init(0, 115200), 0);
  EXPECT_EQ(tagport::testing::state().link_kind, 0u);
}

// rf_exit gives 0 once, then -1 for the same handle and for an unknown handle.
TEST_F(Opening, ExitClosesOnce) {
  tagsim::SerialReader reader;
  ::setenv("TAGPORT_COM1", reader.slave_path().c_str(), 1);
  const std::int32_t handle = rf_init(0, 115200);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(rf_exit(handle), 0);
  EXPECT_EQ(rf_exit(handle), -1);
  EXPECT_EQ(rf_exit(-1), -1);
  // A closed handle fails like a closed port would.
  EXPECT_EQ(rf_halt(handle), -17);
}

// The buffer is prefilled with '#', so STREQ proves a terminator was written, and index 19 staying
// '#' shows that nothing beyond the 18 characters and their terminator was written.
TEST_F(Opening, LibraryVersion) {
  char text[24];
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(lib_ver(text), 0);
  EXPECT_STREQ(text, "NTX##DRVSFT-V2.0.0");
  EXPECT_EQ(text[19], '#');
}

// ---- the tagsim program ------------------------------------------------------

class Program : public Opening {
 protected:
  // Starts tagsim with the arguments; its standard output comes back through out_.
  pid_t start(std::vector<std::string> args) {
    // The pipe is close-on-exec, so only the copy dup'd onto stdout survives in the child; the
    // parent closes its write end so that reads see end-of-file once the child exits.
    int pipe_fds[2];
    EXPECT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    // argv[0] is the program path, and the argv pointers point into args, which outlives the
    // spawn.
    args.insert(args.begin(), TAGSIM_PROGRAM);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, TAGSIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    out_ = pipe_fds[0];
    return pid;
  }

  // One line of the program's output (bounded wait).
  std::string read_line() {
    // Collects bytes up to the newline, which is dropped; after five seconds without data, or at
    // end-of-file, the partial line is returned.
    std::string line;
    char c = 0;
    pollfd entry{out_, POLLIN, 0};
    while (::poll(&entry, 1, 5000) == 1 && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // A zero signal number sends nothing and just waits. The exit code comes back, or -1 if the
  // child ended by a signal, so 0 means tagsim handled the signal and exited normally.
  int finish(pid_t pid, int signal_number) {
    if (signal_number != 0) ::kill(pid, signal_number);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Read end of the pipe from the last start; finish closes it.
  int out_ = -1;
};

TEST_F(Program, ServesTheDemoCardUntilTerminated) {
  // A directory per test process; with --link, tagsim places a symlink there to its
  // pseudo-terminal.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tagsim-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string link = (dir / "reader").string();
  const pid_t pid = start({"--demo-card", "--link", link});
  const std::string ready = read_line();
  const std::string prefix = "tagsim: serial reader on ";
  // rfind at position 0 checks that the line starts with the prefix; the rest of the line is the
  // terminal path, and the link must point to it.
  ASSERT_EQ(ready.rfind(prefix, 0), 0u) << ready;
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), ready.substr(prefix.size()));

  ::setenv("TAGPORT_COM1", link.c_str(), 1);
  const std::int32_t h = rf_init(0, 115200);
  ASSERT_GT(h, 0);
  std::uint32_t serial = 0;
  std::uint8_t number[16] = {};
  // Loads a key, selects the demo card, authenticates and reads block 4, as a client of the
  // running program would.
  EXPECT_EQ(rf_load_key_hex(h, 0, 1, "1F8E2D7C6B5A"), 0);
  EXPECT_EQ(rf_card(h, 1, &serial), 0);
  EXPECT_EQ(rf_authentication(h, 0, 1), 0);
  EXPECT_EQ(rf_read(h, 4, number), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(number), "  20240617 ");
  EXPECT_EQ(rf_exit(h), 0);

  // After SIGTERM, tagsim exits 0 and has removed its link.
  EXPECT_EQ(finish(pid, SIGTERM), 0);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  std::filesystem::remove_all(dir);
}

TEST_F(Program, FaultFromTheCommandLine) {
  // Started without --link, tagsim's ready line gives the terminal path used directly.
  const pid_t pid = start({"--no-card", "--fault", "bad-check"});
  const std::string ready = read_line();
  ASSERT_EQ(ready.rfind("tagsim: serial reader on ", 0), 0u) << ready;
  ::setenv("TAGPORT_COM1", ready.substr(std::strlen("tagsim: serial reader on ")).c_str(), 1);
  EXPECT_EQ(rf_init(0, 115200), -32);  // the status probe never gets a good reply
  EXPECT_EQ(finish(pid, SIGINT), 0);
}

TEST_F(Program, UnknownFaultIsRefused) {
  // An unknown fault name makes tagsim exit with code 2 on its own, since finish sends no signal
  // here.
  const pid_t pid = start({"--fault", "melt"});
  EXPECT_EQ(finish(pid, 0), 2);
}

}  // namespace
}  // namespace reader_test
