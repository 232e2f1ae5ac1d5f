// SPDX-License-Identifier: MIT
// Opening and closing the reader, and the exports that only configure the link.
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "backends/hid_descriptor.h"
#include "backends/platform.h"
#include "commands/command.h"
#include "exports/open.h"
#include "exports/reader_memory.h"
#include "exports/reader_status.h"
#include "link/handles.h"
#include "link/state.h"
#include "status.h"
#include "tagport.h"

namespace tagport {
namespace {

constexpr Command kCommCheck{0x4D, 1, kDiscarded, "rf_comm_check"};
// The reader keeps its RS-485 setting in its own memory.
constexpr std::uint16_t kRs485Address = 0x018C;
constexpr Command kSetPort{0x54, 1, kDiscarded, "rf_setport"};
// The port value is one byte.
constexpr Command kGetPort{0x55, 0, exactly(1), "rf_getport"};

constexpr char kLibraryVersion[] = "NTX##DRVSFT-V2.0.0";

std::uint32_t supported_baud(std::uint32_t baud) {
  constexpr std::array<std::uint32_t, 8> kRates = {1200, 9600, 14400, 19200, 28800, 38400, 57600, 115200};
  for (std::uint32_t rate : kRates) {
    if (rate == baud) return baud;
  }
  return 9600;
}

std::unique_ptr<HidTransport> find_hid_reader() {
  const HidFinder& override_finder = hid_finder_override();
  std::unique_ptr<HidTransport> device = override_finder ? override_finder() : platform::find_hid_reader();
  // A device whose reports we cannot serve is not a reader. The platform
  // search passes over those already; a finder set by a test or the
  // simulator may still hand one over.
  if (device && !report_length_servable(device->feature_report_length())) device.reset();
  return device;
}

}  // namespace

std::int32_t adopt_hid_reader(std::unique_ptr<HidTransport> device) {
  LibraryState& state = library_state();
  state.link_kind = LinkKind::Hid;
  state.feature_report_length = static_cast<std::uint16_t>(device->feature_report_length());
  return register_hid(std::move(device));
}

std::int32_t adopt_serial_reader(std::unique_ptr<SerialTransport> port) {
  library_state().link_kind = LinkKind::Serial;
  return register_serial(std::move(port));
}

}  // namespace tagport

using namespace tagport;

extern "C" {

std::int32_t TAGPORT_CALL rf_init(std::int16_t port, std::uint32_t baud) {
  LibraryState& state = library_state();
  if (std::unique_ptr<HidTransport> device = find_hid_reader()) {
    // A USB reader always wins; port and baud are not used then.
    state.reply_timeout_ms = kDefaultReplyTimeoutMs;
    state.poll_interval_ms = kDefaultPollIntervalMs;
    return adopt_hid_reader(std::move(device));
  }

  state.link_kind = LinkKind::Serial;
  std::unique_ptr<SerialTransport> serial;
  const std::int32_t opened = platform::open_serial(port, supported_baud(baud), serial);
  if (opened != status::kOk) return opened;
  const std::int32_t handle = adopt_serial_reader(std::move(serial));

  // A port with no reader behind it opens fine; only the probe tells.
  Reply reader_status;
  if (query_reader_status(handle, reader_status) != status::kOk) {
    close_handle(handle);
    return status::kOpen;
  }
  return handle;
}

std::int16_t TAGPORT_CALL rf_exit(std::int32_t handle) { return close_handle(handle) ? status::kOk : status::kHidIo; }

std::uint32_t TAGPORT_CALL usb_set_timeouts(std::uint32_t milliseconds) {
  LibraryState& state = library_state();
  state.reply_timeout_ms = milliseconds;
  state.poll_interval_ms = kDefaultPollIntervalMs;
  return milliseconds;
}

std::int16_t TAGPORT_CALL rf_comm_check(std::int32_t handle, std::uint8_t mode) {
  if (!is_check_mode(mode)) return status::kArgument;
  const std::array<std::uint8_t, 1> payload = {mode};
  // The command itself still travels in the old mode.
  const std::int16_t result = run(handle, kCommCheck, payload);
  if (result == status::kOk) library_state().check_mode = static_cast<CheckMode>(mode);
  return result;
}

std::int16_t TAGPORT_CALL set_host_check(std::uint8_t mode) {
  if (!is_check_mode(mode)) return status::kArgument;
  library_state().check_mode = static_cast<CheckMode>(mode);
  return status::kOk;
}

std::int16_t TAGPORT_CALL set_host_485(std::uint8_t flag) {
  library_state().host_485 = flag != 0 ? 1 : 0;
  return status::kOk;
}

std::int16_t TAGPORT_CALL rf_set_485(std::int32_t handle, std::uint8_t mode) {
  return write_reader_memory(handle, kRs485Address, 1, &mode);
}

std::int16_t TAGPORT_CALL Set_Reader_Mode(std::uint8_t mode) {
  library_state().reader_mode = mode;
  return static_cast<std::int16_t>(library_state().reader_mode);
}

std::int16_t TAGPORT_CALL rf_setport(std::int32_t handle, std::uint8_t value) {
  const std::array<std::uint8_t, 1> payload = {value};
  return run(handle, kSetPort, payload);
}

std::int16_t TAGPORT_CALL rf_getport(std::int32_t handle, std::uint8_t* value) {
  return run(handle, kGetPort, {}, value);
}

std::int16_t TAGPORT_CALL lib_ver(char* text) {
  if (text == nullptr) return status::kArgument;
  std::memcpy(text, kLibraryVersion, sizeof kLibraryVersion);
  return status::kOk;
}

}  // extern "C"
