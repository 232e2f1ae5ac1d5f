// SPDX-License-Identifier: MIT
// Whatever a reader answers to the exports that examine their reply or take
// bytes from it (the tag families, the reader's clock, keypad, memories, a
// serial number, DES, vicinity cards): a USB reader answers every command
// with one well-formed reply frame made of the fuzzer's bytes.
//
// Input: [export] [reply status] reply data...
//
// Whatever comes: no crash, no byte written outside the caller's documented
// room (each out buffer is its own allocation of exactly that size), the
// buffer untouched unless the status is 0, and only statuses these exports
// are documented to give.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "checks.h"
#include "link/state.h"
#include "tagport.h"
#include "testing.h"
#include "transport.h"

namespace {

constexpr std::size_t kReportLength = 300;
constexpr std::uint8_t kUntouched = 0xA5;

class ReplyDevice final : public tagport::HidTransport {
 public:
  ReplyDevice(std::uint8_t status, std::span<const std::uint8_t> data) {
    const std::size_t length = std::min<std::size_t>(data.size(), 255);
    frame_ = {0x02, 0x00, status, static_cast<std::uint8_t>(length)};
    frame_.insert(frame_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    frame_.push_back(tagport::hid_check(std::span(frame_).subspan(1, 3 + length)));
  }
  std::size_t feature_report_length() const override { return kReportLength; }
  bool set_feature(std::span<const std::uint8_t>) override { return true; }
  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    std::fill(report.begin(), report.end(), 0);
    report[0] = 0x06;
    std::copy(frame_.begin(), frame_.end(), report.begin() + 1);
    return report.size();
  }

 private:
  std::vector<std::uint8_t> frame_;
};

bool possible(std::int16_t status) {
  if (status >= 0 && status <= 255) return true;
  switch (status) {
    case TAGPORT_E_REPLY_TOO_LONG:
    case TAGPORT_E_REPLY_TOO_SHORT:
    case TAGPORT_E_WRONG_ECHO:
    case TAGPORT_E_ERROR_WITHOUT_CODE:
    case TAGPORT_E_SRIX4K_SELECT:
    case TAGPORT_E_AT080_WRITE:
    case TAGPORT_E_AT080_AUTHEN:
    case TAGPORT_E_AT080_COMMIT:
    case TAGPORT_E_ARGUMENT: return true;
    default: return false;
  }
}

struct Call {
  std::size_t room;  // bytes of the caller's out buffer
  std::function<std::int16_t(std::int32_t, std::uint8_t*)> run;
};

const std::array<std::uint8_t, 16> kData{};

const std::array<Call, 24> kCalls = {{
    {14, [](std::int32_t h, std::uint8_t* out) { return at88rf020_read(h, 3, 1, out); }},
    {0, [](std::int32_t h, std::uint8_t*) { return at88rf020_write(h, 3, 1, kData.data()); }},
    {1, [](std::int32_t h, std::uint8_t* out) { return srix4k_poll(h, out); }},
    {0, [](std::int32_t h, std::uint8_t*) { return srix4k_select(h, 0x5A); }},
    {4, [](std::int32_t h, std::uint8_t* out) { return srix4k_read(h, 7, out); }},
    {8, [](std::int32_t h, std::uint8_t* out) { return srix4k_getuid(h, out); }},
    {4, [](std::int32_t h, std::uint8_t* out) { return at080_request(h, out); }},
    {16, [](std::int32_t h, std::uint8_t* out) { return at080_read(h, 1, out); }},
    {0, [](std::int32_t h, std::uint8_t*) { return at080_authen(h, 1, 0, kData.data()); }},
    {4, [](std::int32_t h, std::uint8_t* out) { return at080_common_decrement(h, 1, 0, kData.data(), out); }},
    {0, [](std::int32_t h, std::uint8_t*) { return at080_commit(h); }},
    {14, [](std::int32_t h, std::uint8_t* out) { return rf_gettimehex(h, reinterpret_cast<char*>(out)); }},
    {2, [](std::int32_t h, std::uint8_t* out) { return Get_Keyboard(h, reinterpret_cast<std::uint16_t*>(out)); }},
    {1, [](std::int32_t h, std::uint8_t* out) { return FNK_CheckCard(h, out); }},
    {37, [](std::int32_t h, std::uint8_t* out) { return AT45DB161B_Read(h, 0x1000, 37, out); }},
    {100, [](std::int32_t h, std::uint8_t* out) { return rf_srd_eeprom(h, 0, 100, out); }},
    {0, [](std::int32_t h, std::uint8_t*) { return rf_disp_val(h, 4, "-1.5"); }},
    {4, [](std::int32_t h, std::uint8_t* out) { return rf_anticoll(h, 0, reinterpret_cast<std::uint32_t*>(out)); }},
    {7, [](std::int32_t h, std::uint8_t* out) { return rf_gettime(h, out); }},
    {8, [](std::int32_t h, std::uint8_t* out) { return des_op(h, 0, kData.data(), out); }},
    {4, [](std::int32_t h, std::uint8_t* out) { return rf_sam_sel_trans(h, 0, 2, kData.data(), 4, out); }},
    {32, [](std::int32_t h, std::uint8_t* out) { return rf_alarm_EAS(h, 0, out); }},
    {255, [](std::int32_t h, std::uint8_t* out) { return rf_read_mulblock(h, 4, 0, 2, nullptr, out); }},
    {145, [](std::int32_t h, std::uint8_t* out) { return rf_inventory(h, 0, 0, out); }},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const Call& call = kCalls[data[0] % kCalls.size()];
  tagport::testing::reset_library_state();
  const std::int32_t handle =
      tagport::testing::adopt_hid(std::make_unique<ReplyDevice>(data[1], std::span(data + 2, size - 2)));
  tagport::library_state().poll_interval_ms = 0;

  auto out = std::make_unique<std::uint8_t[]>(std::max<std::size_t>(call.room, 1));
  std::memset(out.get(), kUntouched, std::max<std::size_t>(call.room, 1));
  const std::int16_t status = call.run(handle, call.room == 0 ? nullptr : out.get());
  if (!possible(status)) std::abort();
  // The user-area read keeps the pieces read before a failing one.
  if (status != 0 && call.room != 100) {
    for (std::size_t i = 0; i < call.room; ++i) {
      if (out[i] != kUntouched) std::abort();
    }
  }
  return 0;
}
