// SPDX-License-Identifier: MIT
// The reader's bytes, as the fuzzer makes them, go to receive_reply on the
// serial link (a port that hands them out one by one, then times out) and
// on the USB link (a device whose reply reports are cut from them).
//
// Input: [check mode] [reply room and shape] [feature report length] reader bytes...
// The second byte picks the room, and (divided by the number of rooms) how
// long a good reply must be: any length, the whole room, or half of it.
//
// Whatever comes: no crash, no hang, no byte written outside the room, the
// room untouched unless the status is 0, a reply of the length the shape
// allows when it is, and only statuses the link can give.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "commands/exchange.h"
#include "link/state.h"
#include "tagport.h"
#include "testing.h"
#include "transport.h"

namespace {

constexpr std::array<std::uint8_t, 3> kCheckModes = {0x00, 0x01, 0x81};
constexpr std::array<std::size_t, 9> kRooms = {0, 1, 2, 4, 16, 20, 40, 255, 256};
constexpr std::array<std::size_t, 8> kReportLengths = {2, 3, 8, 9, 65, 256, 300, 301};
constexpr std::uint8_t kUntouched = 0xA5;

class BytesPort final : public tagport::SerialTransport {
 public:
  explicit BytesPort(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  tagport::IoStatus write(std::span<const std::uint8_t>, int) override { return tagport::IoStatus::Ok; }
  void clear_errors() override {}

 protected:
  // Arrives in pieces of up to seven bytes, so that the link's read buffer
  // runs dry and refills in the middle of frames.
  tagport::IoStatus read_available(std::span<std::uint8_t> room, int, std::size_t& got) override {
    if (next_ >= bytes_.size()) return tagport::IoStatus::Timeout;
    got = std::min({room.size(), bytes_.size() - next_, std::size_t{7}});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), got, room.begin());
    next_ += got;
    return tagport::IoStatus::Ok;
  }
  void drop_waiting() override {}

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

class BytesDevice final : public tagport::HidTransport {
 public:
  BytesDevice(std::span<const std::uint8_t> bytes, std::size_t report_length)
      : bytes_(bytes), report_length_(report_length) {}
  std::size_t feature_report_length() const override { return report_length_; }
  bool set_feature(std::span<const std::uint8_t>) override { return true; }
  // The last report may come short, with what the input has left.
  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    if (report.size() != report_length_ || next_ >= bytes_.size()) return std::nullopt;
    std::fill(report.begin(), report.end(), 0);
    const std::size_t take = std::min(report.size(), bytes_.size() - next_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(next_), take, report.begin());
    next_ += take;
    return take;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t report_length_;
  std::size_t next_ = 0;
};

bool possible(std::int16_t status) {
  if (status >= 0 && status <= 255) return true;
  return status == TAGPORT_E_HID_IO || status == TAGPORT_E_REPORT_ID || status == TAGPORT_E_CHECK ||
         status == TAGPORT_E_NO_ANSWER || status == TAGPORT_E_REPLY_TOO_LONG || status == TAGPORT_E_REPLY_TOO_SHORT;
}

// The room is its own allocation of exactly its size, so that the address
// sanitizer sees any write past it.
void receive_into_room(std::int32_t handle, std::size_t room_size, std::size_t shortest) {
  auto room = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(room_size, 1));
  std::memset(room.get(), kUntouched, std::max<std::size_t>(room_size, 1));
  const std::int16_t status =
      tagport::receive_reply(handle, {0x4F, "fuzz"}, std::span(room.get(), room_size), shortest);
  if (!possible(status)) std::abort();
  if (status == 0) {
    const std::size_t length = tagport::testing::state().last_reply_length;
    if (length > room_size || length < shortest) std::abort();
  } else {
    for (std::size_t i = 0; i < room_size; ++i) {
      if (room[i] != kUntouched) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t check_mode = kCheckModes[data[0] % kCheckModes.size()];
  const std::size_t room_size = kRooms[data[1] % kRooms.size()];
  const std::size_t shape = data[1] / kRooms.size() % 3;
  const std::size_t shortest = shape == 0 ? 0 : shape == 1 ? room_size : room_size / 2;
  const std::size_t report_length = kReportLengths[data[2] % kReportLengths.size()];
  const std::span<const std::uint8_t> reader_bytes(data + 3, size - 3);

  tagport::testing::reset_library_state();
  set_host_check(check_mode);
  receive_into_room(tagport::testing::adopt_serial(std::make_unique<BytesPort>(reader_bytes)), room_size, shortest);

  tagport::testing::reset_library_state();
  // No waiting between report reads: a reply that is not ready ends the read.
  tagport::library_state().poll_interval_ms = 0;
  tagport::library_state().reply_timeout_ms = 0;
  receive_into_room(tagport::testing::adopt_hid(std::make_unique<BytesDevice>(reader_bytes, report_length)), room_size,
                    shortest);
  return 0;
}
