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

#include "simulated_hidraw.h"
#include "tagsim/command_line.h"

namespace {

constexpr const char* kFileName = "hidraw";
constexpr const char* kFilePath = "/hidraw";

void usage(std::FILE* out) {
  std::fputs(
      "usage: hidrawsim [READER OPTIONS] [--vendor N] [--product N] [--report-length N]\n"
      "                 [--no-feature-report] [--busy-polls N] [--vanish-after N]\n"
      "                 [--stall-after N] [--stall-ms N] [--descriptor-size-field N] [--log] MOUNTPOINT\n"
      "Serves MOUNTPOINT/hidraw, a file that answers the hidraw ioctls as a USB reader would.\n"
      "Device options:\n"
      "  --vendor N, --product N   the USB IDs (default 0x10c4, 0x82cd)\n"
      "  --report-length N         feature report length with the report ID byte, 2..4096 (default 65)\n"
      "  --no-feature-report       the descriptor declares an input report and no feature report\n"
      "  --busy-polls N            reply reads answered 0x60 (not ready) before each reply (default 1)\n"
      "  --vanish-after N          after N feature reports the device goes away (the server exits)\n"
      "  --stall-after N           after N feature reports each one fails with ETIMEDOUT after --stall-ms\n"
      "  --stall-ms N              how long a stalled report takes (default 5000)\n"
      "  --descriptor-size-field N the descriptor answer claims N bytes, whatever it holds\n"
      "  --log                     one line per command on standard error\n"
      "Reader options (as tagsim's):\n",
      out);
  std::fputs(tagsim::kReaderOptionsUsage, out);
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

int bad_argument(const std::string& why) {
  std::fprintf(stderr, "hidrawsim: %s\n", why.c_str());
  usage(stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tagsim::ReaderSetup setup;
  hidrawsim::DeviceOptions options;
  std::string mountpoint;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    switch (tagsim::take_reader_option(argc, argv, i, setup, error)) {
      case tagsim::OptionParse::Taken: continue;
      case tagsim::OptionParse::Bad: return bad_argument(error);
      case tagsim::OptionParse::NotReader: break;
    }
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--no-feature-report") {
      options.feature_report = false;
      continue;
    }
    if (arg == "--log") {
      options.log = true;
      continue;
    }
    if (!arg.starts_with("--")) {
      if (!mountpoint.empty()) return bad_argument("one mount point only: " + std::string(arg));
      mountpoint = arg;
      continue;
    }
    struct NumberOption {
      std::string_view name;
      unsigned long smallest;
      unsigned long largest;
    };
    constexpr NumberOption kNumbers[] = {
        {"--vendor", 0, 0xFFFF},        {"--product", 0, 0xFFFF},
        {"--report-length", 2, 4096},   {"--busy-polls", 0, 1000},
        {"--vanish-after", 0, 1 << 30}, {"--stall-after", 0, 1 << 30},
        {"--stall-ms", 0, 600000},      {"--descriptor-size-field", 0, 0xFFFFFFFF},
    };
    const NumberOption* known = nullptr;
    for (const NumberOption& option : kNumbers) {
      if (option.name == arg) known = &option;
    }
    if (known == nullptr) return bad_argument("unknown argument " + std::string(arg));
    const auto value = i + 1 < argc ? tagsim::command_line_number(argv[i + 1], known->largest) : std::nullopt;
    if (!value || *value < known->smallest) return bad_argument("bad value for " + std::string(arg));
    ++i;
    if (arg == "--vendor") options.vendor = static_cast<std::uint16_t>(*value);
    if (arg == "--product") options.product = static_cast<std::uint16_t>(*value);
    if (arg == "--report-length") options.report_length = *value;
    if (arg == "--busy-polls") options.busy_polls = static_cast<int>(*value);
    if (arg == "--vanish-after") options.vanish_after = static_cast<int>(*value);
    if (arg == "--stall-after") options.stall_after = static_cast<int>(*value);
    if (arg == "--stall-ms") options.stall_ms = static_cast<int>(*value);
    if (arg == "--descriptor-size-field") options.descriptor_size_field = static_cast<std::uint32_t>(*value);
  }
  if (mountpoint.empty()) return bad_argument("no mount point");

  std::unique_ptr<hidrawsim::SimulatedHidraw> simulated;
  try {
    simulated = std::make_unique<hidrawsim::SimulatedHidraw>(options);
    tagsim::ReaderModel& model = simulated->reader().model();
    for (const tagsim::Card& card : setup.cards()) model.add_card(card);
    setup.switch_faults_on(simulated->reader().faults());
    setup.configure(model);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  device = simulated.get();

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
