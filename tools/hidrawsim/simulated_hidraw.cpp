// SPDX-License-Identifier: MIT
#include "simulated_hidraw.h"

#include <linux/hid.h>
#include <linux/hidraw.h>
#include <linux/input.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace hidrawsim {

namespace {

// Short items: prefix (tag, type, size) and little-endian data.
constexpr std::uint8_t kUsagePageTwoBytes = 0x06;
constexpr std::uint8_t kUsage = 0x09;
constexpr std::uint8_t kCollection = 0xA1;
constexpr std::uint8_t kApplication = 0x01;
constexpr std::uint8_t kReportId = 0x85;
constexpr std::uint8_t kReportSize = 0x75;
constexpr std::uint8_t kReportCountTwoBytes = 0x96;
constexpr std::uint8_t kFeature = 0xB1;
constexpr std::uint8_t kInput = 0x81;
constexpr std::uint8_t kDataVariableAbsolute = 0x02;
constexpr std::uint8_t kEndCollection = 0xC0;
// The ID written into the descriptor's report ID item; the report length counts this byte.
constexpr std::uint8_t kReaderReportId = 6;

// The ioctls whose size is part of the number.
constexpr unsigned int kSetFeatureNumber = _IOC_NR(HIDIOCSFEATURE(0));
// Only the number part is compared, so set and get feature ioctls match whatever buffer size their
// command encodes.
constexpr unsigned int kGetFeatureNumber = _IOC_NR(HIDIOCGFEATURE(0));

// Writes the answer only into a buffer of exactly its size; any other length gets -EINVAL and the
// buffer is left alone.
template <typename Answer>
int put(std::span<std::uint8_t> argument, const Answer& answer) {
  if (argument.size() != sizeof answer) return -EINVAL;
  std::memcpy(argument.data(), &answer, sizeof answer);
  return 0;
}

}  // namespace

std::vector<std::uint8_t> report_descriptor(std::size_t report_length, bool feature_report) {
  // The report count excludes the report ID byte: the default 65 gives 64, written little-endian
  // as 0x40, 0x00.
  const std::size_t count = report_length > 0 ? report_length - 1 : 0;
  return {kUsagePageTwoBytes,
          0x00,
          0xFF,
          kUsage,
          0x01,
          kCollection,
          kApplication,
          kReportId,
          kReaderReportId,
          kReportSize,
          8,
          kReportCountTwoBytes,
          static_cast<std::uint8_t>(count & 0xFF),
          static_cast<std::uint8_t>((count >> 8) & 0xFF),
          kUsage,
          0x01,
          feature_report ? kFeature : kInput,
          kDataVariableAbsolute,
          kEndCollection};
}

// reader_ is declared before transport_, so it is built first and open() is called on a
// constructed reader.
SimulatedHidraw::SimulatedHidraw(const DeviceOptions& options)
    : options_(options),
      descriptor_(report_descriptor(options.report_length, options.feature_report)),
      reader_(tagsim::HidReader::Options{options.report_length, options.busy_polls}),
      transport_(reader_.open()) {}

std::optional<int> SimulatedHidraw::ioctl(unsigned int command, std::span<std::uint8_t> argument) {
  // Once gone_ is set it stays set, and every later ioctl, of any kind, answers nothing.
  if (gone_) return std::nullopt;
  if (command == HIDIOCGRAWINFO) {
    hidraw_devinfo info{};
    info.bustype = BUS_USB;
    info.vendor = static_cast<__s16>(options_.vendor);
    info.product = static_cast<__s16>(options_.product);
    return put(argument, info);
  }
  // The size goes back as an int, so the buffer must be sizeof(int) bytes long.
  if (command == HIDIOCGRDESCSIZE) return put(argument, static_cast<int>(descriptor_.size()));
  if (command == HIDIOCGRDESC) {
    // Declared read-only, so the caller's size never reaches us: the whole
    // descriptor goes back with its size, as much as the caller asked for
    // being all the kernel would copy.
    hidraw_report_descriptor answer{};
    // Clamped so copy_n never writes past the fixed-size value array.
    answer.size = static_cast<__u32>(std::min<std::size_t>(descriptor_.size(), HID_MAX_DESCRIPTOR_SIZE));
    std::copy_n(descriptor_.begin(), answer.size, answer.value);
    // Applied after the copy, so the bytes stay the true descriptor and only the size field
    // differs.
    if (options_.descriptor_size_field) answer.size = *options_.descriptor_size_field;
    return put(argument, answer);
  }
  const bool feature_ioctl = _IOC_TYPE(command) == 'H' && _IOC_DIR(command) == (_IOC_WRITE | _IOC_READ) &&
                             (_IOC_NR(command) == kSetFeatureNumber || _IOC_NR(command) == kGetFeatureNumber);
  // main passes an empty span when FUSE hands no buffer, so such a call, like one with a
  // mismatched length, falls through to -ENOTTY.
  if (feature_ioctl && argument.size() == _IOC_SIZE(command)) {
    return feature_report(_IOC_NR(command) == kSetFeatureNumber, argument);
  }
  return -ENOTTY;
}

std::optional<int> SimulatedHidraw::feature_report(bool set, std::span<std::uint8_t> report) {
  // Checked before the stall, so vanishing wins when both counts are reached. E.g. vanish_after 3
  // answers reports 0, 1 and 2, then goes away on the fourth.
  if (options_.vanish_after >= 0 && reports_answered_ >= options_.vanish_after) {
    gone_ = true;
    return std::nullopt;
  }
  // A stalled report is not counted, so from here on every report stalls and a vanish_after above
  // stall_after is never reached.
  if (options_.stall_after >= 0 && reports_answered_ >= options_.stall_after) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options_.stall_ms));
    return -ETIMEDOUT;
  }
  // Counted before the transport sees the report, so a refused report counts too.
  ++reports_answered_;
  // A report the reader does not take is refused as a stalled control
  // transfer would be.
  std::optional<std::size_t> answered;
  if (set) {
    if (transport_->set_feature(report)) answered = report.size();
  } else {
    answered = transport_->get_feature(report);
  }
  if (set) {
    // The model records every command; a server that runs for hours keeps
    // none of them.
    if (options_.log) {
      for (const tagsim::Exchange& exchange : reader_.exchanges()) {
        std::fprintf(stderr, "hidrawsim: command %02X payload [%s] -> status %u data [%s]\n", exchange.command,
                     tagsim::hex(exchange.payload).c_str(), exchange.reply_status,
                     tagsim::hex(exchange.reply_data).c_str());
      }
    }
    // Cleared after each set report, logged or not, so the model's record never grows.
    reader_.clear_exchanges();
  }
  // A refused report answers -EPIPE; an accepted one answers its length.
  return answered ? static_cast<int>(*answered) : -EPIPE;
}

}  // namespace hidrawsim
