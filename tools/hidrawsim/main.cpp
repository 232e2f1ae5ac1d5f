// SPDX-License-Identifier: MIT
// hidrawsim: the reader simulator behind a file that answers the hidraw
// ioctls, served with FUSE. The file is a regular one (FUSE hands the
// ioctls of regular files to the server with buffers sized from the ioctl
// number); bound onto /dev/hidrawN in a private mount namespace (see
// with-hidraw) it is the USB reader for an unmodified client.
//
//   hidrawsim [READER OPTIONS] [DEVICE OPTIONS] MOUNTPOINT
//
// Prints "hidrawsim: hidraw device at MOUNTPOINT/hidraw" once mounted and
// serves until the mount goes or SIGTERM, SIGINT or SIGHUP comes.
#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "simulated_hidraw.h"
#include "tagsim/command_line.h"

namespace {

constexpr const char* kFileName = "hidraw";
constexpr const char* kFilePath = "/hidraw";

constexpr const char* kDescription =
    "Serves MOUNTPOINT/hidraw, a file that answers the hidraw ioctls as a USB reader would.";

// Exit code of a wrong command line, an unknown fault or tag, or a state
// file the simulator cannot read.
constexpr int kBadArgument = 2;

struct CommandLine {
  tagsim::ReaderSetup setup;
  hidrawsim::DeviceOptions device;
  std::string mountpoint;
};

// Empty: go on. Otherwise exit with the value (--help, --version, or a
// wrong command line).
std::optional<int> parse(int argc, char** argv, CommandLine& line) {
  CLI::App app{kDescription, "hidrawsim"};
  toolcli::set_conventions(app);
  // A repeated option takes its last value, so a script may add to a
  // command line it was given.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  hidrawsim::DeviceOptions& device = line.device;
  app.add_option("MOUNTPOINT", line.mountpoint, "where the hidraw file is served")->type_name("")->required();
  // The help shows a range, unless it is only there to keep the number in
  // bounds.
  const auto number = [&app](const std::string& name, auto& value, long long low, long long high,
                             const std::string& description) {
    CLI::Validator range = toolcli::number_in(low, high);
    if (high >= (1 << 30)) range.description("");
    app.add_option(name, value, description)->type_name("N")->transform(range);
  };
  number("--vendor", device.vendor, 0, 0xFFFF, "the USB vendor ID (default 0x10c4)");
  number("--product", device.product, 0, 0xFFFF, "the USB product ID (default 0x82cd)");
  number("--report-length", device.report_length, 2, 4096,
         "feature report length with the report ID byte (default 65)");
  app.add_flag_callback(
      "--no-feature-report", [&device] { device.feature_report = false; },
      "the descriptor declares an input report and no feature report");
  number("--busy-polls", device.busy_polls, 0, 1000,
         "reply reads answered 0x60 (not ready) before each reply (default 1)");
  number("--vanish-after", device.vanish_after, 0, 1 << 30,
         "after N feature reports the device goes away (the server exits)");
  number("--stall-after", device.stall_after, 0, 1 << 30,
         "after N feature reports each one fails with ETIMEDOUT after --stall-ms");
  number("--stall-ms", device.stall_ms, 0, 600000, "how long a stalled report takes (default 5000)");
  number("--descriptor-size-field", device.descriptor_size_field, 0, 0xFFFFFFFF,
         "the descriptor answer claims N bytes, whatever it holds");
  app.add_flag("--log", device.log, "one line per command on standard error");
  tagsim::add_reader_options(app, line.setup, "Reader options (as tagsim's)");
  return toolcli::parse(app, argc, argv, kBadArgument);
}

hidrawsim::SimulatedHidraw* device = nullptr;

int get_attributes(const char* path, struct stat* attributes, fuse_file_info*) {
  std::memset(attributes, 0, sizeof *attributes);
  if (std::strcmp(path, "/") == 0) {
    attributes->st_mode = S_IFDIR | 0755;
    attributes->st_nlink = 2;
    return 0;
  }
  if (std::strcmp(path, kFilePath) == 0) {
    attributes->st_mode = S_IFREG | 0666;
    attributes->st_nlink = 1;
    return 0;
  }
  return -ENOENT;
}

int read_directory(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
  if (std::strcmp(path, "/") != 0) return -ENOENT;
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, kFileName, nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int open_file(const char* path, fuse_file_info* file) {
  if (std::strcmp(path, kFilePath) != 0) return -ENOENT;
  file->direct_io = 1;
  file->nonseekable = 1;
  return 0;
}

// The reader sends no input reports and takes no output reports.
int read_file(const char*, char*, size_t, off_t, fuse_file_info*) { return -EAGAIN; }
int write_file(const char*, const char*, size_t, off_t, fuse_file_info*) { return -EINVAL; }

int answer_ioctl(const char* path, unsigned int command, void*, fuse_file_info*, unsigned int flags, void* data) {
  if (std::strcmp(path, kFilePath) != 0 || (flags & FUSE_IOCTL_COMPAT) != 0) return -ENOTTY;
  const std::size_t size = _IOC_SIZE(command);
  const std::optional<int> result =
      device->ioctl(command, std::span(static_cast<std::uint8_t*>(data), data != nullptr ? size : 0));
  if (!result) {
    // Gone like an unplugged reader: the caller's request is never answered
    // and the kernel ends it when our end of the connection closes.
    std::fprintf(stderr, "hidrawsim: the device goes away\n");
    std::_Exit(0);
  }
  return *result;
}

// The simulated reader with its cards, tags and faults in place.
std::unique_ptr<hidrawsim::SimulatedHidraw> make_device(const CommandLine& line) {
  auto simulated = std::make_unique<hidrawsim::SimulatedHidraw>(line.device);
  tagsim::ReaderModel& model = simulated->reader().model();
  for (const tagsim::Card& card : line.setup.cards()) model.add_card(card);
  line.setup.switch_faults_on(simulated->reader().faults());
  line.setup.configure(model);
  return simulated;
}

// Mounts the file at the mount point and answers its requests until the
// mount goes or a signal comes: 0, or 1 when FUSE could not serve.
int serve(const std::string& mountpoint) {
  fuse_operations operations{};
  operations.getattr = get_attributes;
  operations.readdir = read_directory;
  operations.open = open_file;
  operations.read = read_file;
  operations.write = write_file;
  operations.ioctl = answer_ioctl;

  // Clients of other users (a desk program run by its operator) need
  // allow_other, which only root may give without /etc/fuse.conf.
  std::string program = "hidrawsim";
  std::string option_flag = "-o";
  std::string mount_options = "fsname=hidrawsim,subtype=hidrawsim";
  if (::geteuid() == 0) mount_options += ",allow_other";
  char* fuse_argv[] = {program.data(), option_flag.data(), mount_options.data(), nullptr};
  fuse_args arguments = FUSE_ARGS_INIT(3, fuse_argv);
  fuse* server = fuse_new(&arguments, &operations, sizeof operations, nullptr);
  if (server == nullptr) return 1;
  if (fuse_mount(server, mountpoint.c_str()) != 0) {
    fuse_destroy(server);
    return 1;
  }
  fuse_session* session = fuse_get_session(server);
  fuse_set_signal_handlers(session);
  std::printf("hidrawsim: hidraw device at %s/%s\n", mountpoint.c_str(), kFileName);
  std::fflush(stdout);
  // One request at a time, as one reader answers them.
  const int served = fuse_loop(server);
  fuse_remove_signal_handlers(session);
  fuse_unmount(server);
  fuse_destroy(server);
  return served == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  if (const auto exit = parse(argc, argv, line)) return *exit;
  std::unique_ptr<hidrawsim::SimulatedHidraw> simulated;
  try {
    simulated = make_device(line);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return kBadArgument;
  }
  device = simulated.get();
  return serve(line.mountpoint);
}
