// SPDX-License-Identifier: MIT
// The USB reader through the Windows HID class driver: SetupAPI finds it,
// HidD_SetFeature / HidD_GetFeature move the reports.
// windows.h first: the others build on its types.
#include <windows.h>

#include <setupapi.h>
// MinGW's HID headers lack C linkage of their own.
extern "C" {
#include <hidsdi.h>

#include <hidpi.h>
}

#include <algorithm>
#include <array>
#include <vector>

#include "backends/hid_descriptor.h"
#include "backends/platform.h"

namespace tagport::platform {

namespace {

constexpr USHORT kReaderVendor = 0x10C4;
constexpr USHORT kReaderProduct = 0x82CD;
constexpr DWORD kMaxInterfaces = 64;

class Win32Hid final : public HidTransport {
 public:
  Win32Hid(HANDLE device, std::size_t report_length) : device_(device), report_length_(report_length) {}
  ~Win32Hid() override { CloseHandle(device_); }
  Win32Hid(const Win32Hid&) = delete;
  Win32Hid& operator=(const Win32Hid&) = delete;

  std::size_t feature_report_length() const override { return report_length_; }

  bool set_feature(std::span<const std::uint8_t> report) override {
    if (report.size() > buffer_.size()) return false;
    std::copy(report.begin(), report.end(), buffer_.begin());  // the call wants a writable buffer
    return HidD_SetFeature(device_, buffer_.data(), static_cast<ULONG>(report.size())) != FALSE;
  }

  // Windows hands back whole reports and says nothing of their length.
  std::optional<std::size_t> get_feature(std::span<std::uint8_t> report) override {
    if (HidD_GetFeature(device_, report.data(), static_cast<ULONG>(report.size())) == FALSE) return std::nullopt;
    return report.size();
  }

 private:
  HANDLE device_;
  std::size_t report_length_;
  std::array<std::uint8_t, kMaxFeatureReportLength> buffer_{};
};

// The feature report length of an open reader; 0 when it has none we can
// serve (no feature reports, or longer ones than our buffers hold).
std::size_t usable_report_length(HANDLE device) {
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!HidD_GetPreparsedData(device, &preparsed)) return 0;
  HIDP_CAPS caps{};
  const bool have_caps = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(preparsed);
  if (!have_caps || !report_length_servable(caps.FeatureReportByteLength)) return 0;
  return caps.FeatureReportByteLength;
}

enum class Found { Reader, NotReader, End };

// Opens the HID interface with this member index when it is the reader.
Found try_interface(const GUID& hid_guid, DWORD index, std::unique_ptr<HidTransport>& out) {
  HDEVINFO devices = SetupDiGetClassDevsA(&hid_guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (devices == INVALID_HANDLE_VALUE) return Found::End;
  SP_DEVICE_INTERFACE_DATA interface_data{};
  interface_data.cbSize = sizeof interface_data;
  if (!SetupDiEnumDeviceInterfaces(devices, nullptr, &hid_guid, index, &interface_data)) {
    SetupDiDestroyDeviceInfoList(devices);
    return Found::End;
  }
  DWORD needed = 0;
  SetupDiGetDeviceInterfaceDetailA(devices, &interface_data, nullptr, 0, &needed, nullptr);
  if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
    SetupDiDestroyDeviceInfoList(devices);
    return Found::NotReader;
  }
  std::vector<std::uint8_t> storage(needed);
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  const bool have_path = SetupDiGetDeviceInterfaceDetailA(devices, &interface_data, detail, needed, nullptr, nullptr);
  SetupDiDestroyDeviceInfoList(devices);
  if (!have_path) return Found::NotReader;

  HANDLE device = CreateFileA(detail->DevicePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (device == INVALID_HANDLE_VALUE) return Found::NotReader;

  HIDD_ATTRIBUTES attributes{};
  attributes.Size = sizeof attributes;
  const bool ours = HidD_GetAttributes(device, &attributes) && attributes.VendorID == kReaderVendor &&
                    attributes.ProductID == kReaderProduct;
  const std::size_t report_length = ours ? usable_report_length(device) : 0;
  if (report_length == 0) {
    CloseHandle(device);
    return Found::NotReader;
  }
  out = std::make_unique<Win32Hid>(device, report_length);
  return Found::Reader;
}

}  // namespace

std::unique_ptr<HidTransport> find_hid_reader() {
  GUID hid_guid{};
  HidD_GetHidGuid(&hid_guid);
  for (DWORD index = 0; index < kMaxInterfaces; ++index) {
    std::unique_ptr<HidTransport> reader;
    const Found found = try_interface(hid_guid, index, reader);
    if (found == Found::Reader) return reader;
    if (found == Found::End) break;
  }
  return nullptr;
}

}  // namespace tagport::platform
