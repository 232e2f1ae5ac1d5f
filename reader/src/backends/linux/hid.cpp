// SPDX-License-Identifier: MIT
// The USB reader through Linux hidraw: feature reports by ioctl, the report
// length worked out from the report descriptor.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "backends/hid_descriptor.h"
#include "backends/platform.h"

namespace tagport::platform {

namespace {

constexpr std::uint16_t kReaderVendor = 0x10C4;
constexpr std::uint16_t kReaderProduct = 0x82CD;

class HidrawDevice final : public HidTransport {
 public:
  HidrawDevice(int fd, std::size_t report_length) : fd_(fd), report_length_(report_length) {}
  ~HidrawDevice() override { ::close(fd_); }
  HidrawDevice(const HidrawDevice&) = delete;
  HidrawDevice& operator=(const HidrawDevice&) = delete;

  std::size_t feature_report_length() const override { return report_length_; }

  bool set_feature(std::span<const std::uint8_t> report) override {
    if (report.size() > buffer_.size()) return false;
    std::copy(report.begin(), report.end(), buffer_.begin());  // the ioctl wants a writable buffer
    return ioctl(fd_, HIDIOCSFEATURE(report.size()), buffer_.data()) >= 0;
  }

  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    // The kernel answers with the length of the report the device sent.
    const int received = ioctl(fd_, HIDIOCGFEATURE(report.size()), report.data());
    if (received < 0) return std::nullopt;
    return static_cast<std::size_t>(received);
  }

 private:
  int fd_;
  std::size_t report_length_;
  std::array<std::uint8_t, kMaxFeatureReportLength> buffer_{};
};

// hidraw device numbers in numeric order, so that "the first reader" does
// not depend on the directory's order.
std::vector<unsigned> hidraw_numbers() {
  std::vector<unsigned> numbers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", error)) {
    const std::string name = entry.path().filename().string();
    constexpr std::string_view kPrefix = "hidraw";
    if (!name.starts_with(kPrefix)) continue;
    unsigned number = 0;
    const char* first = name.data() + kPrefix.size();
    const char* last = name.data() + name.size();
    const auto [end, failure] = std::from_chars(first, last, number);
    if (failure == std::errc{} && end == last && first != last) numbers.push_back(number);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Feature report length of an open hidraw device; 0 when it has none we can
// use (none at all, a malformed descriptor, or reports longer than our
// buffers, which we do not serve).
std::size_t usable_report_length(int fd) {
  int size = 0;
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0 || size > HID_MAX_DESCRIPTOR_SIZE) return 0;
  hidraw_report_descriptor descriptor{};
  descriptor.size = static_cast<std::uint32_t>(size);
  if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return 0;
  // The descriptor is the bytes we asked for. hidraw leaves the size field as
  // we set it, but another driver (a FUSE file, say) may write any number
  // there, and the buffer holds no more than we asked.
  const std::size_t received = std::min<std::size_t>(descriptor.size, static_cast<std::size_t>(size));
  const auto length = feature_report_length(std::span(descriptor.value, received));
  if (!length || !report_length_servable(*length)) return 0;
  return *length;
}

}  // namespace

std::unique_ptr<HidTransport> find_hid_reader() {
  for (unsigned number : hidraw_numbers()) {
    const std::string path = "/dev/hidraw" + std::to_string(number);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) continue;
    hidraw_devinfo info{};
    std::size_t report_length = 0;
    // Not shared, like the exclusive open on Windows: a reader another
    // program holds is passed over.
    const bool ours = flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, HIDIOCGRAWINFO, &info) >= 0 &&
                      static_cast<std::uint16_t>(info.vendor) == kReaderVendor &&
                      static_cast<std::uint16_t>(info.product) == kReaderProduct;
    if (ours) report_length = usable_report_length(fd);
    if (report_length == 0) {
      ::close(fd);
      continue;
    }
    return std::make_unique<HidrawDevice>(fd, report_length);
  }
  return nullptr;
}

}  // namespace tagport::platform
