// SPDX-License-Identifier: MIT
// The time clock on Windows: the clock maker's COM component (class CZKEM,
// default interface IZKEM, a dual interface) driven through IDispatch, by
// method name. Plain C++ and the Windows SDK; no Qt.
//
// Each operation is looked up by the dispatch name in kDispatchNames
// (GetIDsOfNames, once per name) and called with Invoke. Those names are
// the one place that ties this adapter to a particular build of the
// component: when the component's methods carry other names, change the
// table and nothing else. Arguments go in the order the operations take
// them; outputs are passed by reference (VT_BYREF | VT_I4, VT_BYREF |
// VT_BSTR); a result is read as a VARIANT_BOOL.
//
// A failure below the operations (component not registered, a name the
// component does not know, Invoke failing) throws DeviceError with the
// system's text for it; a false result is just false.
#pragma once

#include "attendance/device.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include <oaidl.h>
#include <windows.h>

namespace attendance {

struct DispatchName {
  ClockOperation operation;
  const wchar_t* name;
};

// The component's method name for each operation, in the operations' order.
inline constexpr std::array<DispatchName, kClockOperationCount> kDispatchNames{{
    {ClockOperation::WipeAdministrators, L"WipeAdministrators"},
    {ClockOperation::RemoveFingerEntry, L"RemoveFingerEntry"},
    {ClockOperation::LoadAttendanceLog, L"LoadAttendanceLog"},
    {ClockOperation::SetDeviceFlag, L"SetDeviceFlag"},
    {ClockOperation::ReadClock, L"ReadClock"},
    {ClockOperation::ReadSerialText, L"ReadSerialText"},
    {ClockOperation::ReadVersionText, L"ReadVersionText"},
    {ClockOperation::WipeAttendanceLog, L"WipeAttendanceLog"},
    {ClockOperation::OpenSerialLink, L"OpenSerialLink"},
    {ClockOperation::OpenNetworkLink, L"OpenNetworkLink"},
    {ClockOperation::CloseLink, L"CloseLink"},
    {ClockOperation::ApplyChanges, L"ApplyChanges"},
    {ClockOperation::WriteClock, L"WriteClock"},
    {ClockOperation::WipeManagementLog, L"WipeManagementLog"},
    {ClockOperation::NextAttendanceRecord, L"NextAttendanceRecord"},
}};

static_assert(OneNamePerOperation(kDispatchNames), "one dispatch name per operation, in the operations' order");

// {00853A19-BD51-419B-9269-2DABE57EB61F}
inline constexpr CLSID kClockClassId = {0x00853A19, 0xBD51, 0x419B, {0x92, 0x69, 0x2D, 0xAB, 0xE5, 0x7E, 0xB6, 0x1F}};
// IZKEM {102F4206-E43D-4FC9-BAB0-331CFFE4D25B}
inline constexpr IID kClockInterfaceId = {0x102F4206, 0xE43D, 0x4FC9, {0xBA, 0xB0, 0x33, 0x1C, 0xFF, 0xE4, 0xD2, 0x5B}};

class ZkemComClock final : public TCZKEM {
 public:
  // Creates the component (no parent window). Throws DeviceError when it
  // cannot be created.
  ZkemComClock();
  ~ZkemComClock() override;
  ZkemComClock(const ZkemComClock&) = delete;
  ZkemComClock& operator=(const ZkemComClock&) = delete;

  bool WipeAdministrators(int machine) override;
  bool RemoveFingerEntry(int machine, int fingerNumber, int backupNumber, int machine2) override;
  bool LoadAttendanceLog(int machine) override;
  bool SetDeviceFlag(int machine, bool flag) override;
  bool ReadClock(int machine, ClockTime& time) override;
  bool ReadSerialText(int machine, std::string& text) override;
  bool ReadVersionText(int machine, std::string& text) override;
  bool WipeAttendanceLog(int machine) override;
  bool OpenSerialLink(int comPort, int machine, int baudRate) override;
  bool OpenNetworkLink(const std::string& address, int port) override;
  void CloseLink() override;
  bool ApplyChanges(int machine) override;
  bool WriteClock(int machine, const ClockTime& time) override;
  bool WipeManagementLog(int machine) override;
  bool NextAttendanceRecord(int machine, int& enrollNumber, ClockTime& time) override;

 private:
  // Calls the operation with `arguments` in call order (first argument
  // first) and returns its result; throws DeviceError on a COM failure.
  VARIANT invoke(ClockOperation operation, std::span<const VARIANT> arguments);
  bool invokeForBool(ClockOperation operation, std::span<const VARIANT> arguments);
  bool readText(ClockOperation operation, int machine, std::string& text);
  DISPID dispatchId(ClockOperation operation);

  IDispatch* component_ = nullptr;
  bool comInitialized_ = false;
  std::array<DISPID, kClockOperationCount> dispatchIds_{};
  std::array<bool, kClockOperationCount> dispatchIdKnown_{};
};

}  // namespace attendance
