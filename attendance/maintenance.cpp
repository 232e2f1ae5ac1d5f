// SPDX-License-Identifier: MIT
#include "attendance/maintenance.h"

namespace attendance {

// Returns nullopt both when ReadClock answers false and when its fields form no real date or time,
// so the caller handles both cases alike. A DeviceError thrown by ReadClock passes through.
std::optional<ClockReading> ReadDeviceClock(TCZKEM& device, int machine) {
  ClockTime clock;
  if (!device.ReadClock(machine, clock)) return std::nullopt;
  const QDate date(clock.year, clock.month, clock.day);
  const QTime time(clock.hour, clock.minute, clock.second);
  // A clock with a flat battery can report 2000-0-0; the pickers cannot show
  // it and there is nothing sensible to save back.
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return ClockReading{date, time};
}

OperatorMessage WriteDeviceClock(TCZKEM& device, int machine, const QDate& date, const QTime& time) {
  // Each field is copied one to one from the shown date and time into the clock's structure.
  const ClockTime clock{date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
  if (device.WriteClock(machine, clock)) {
    return OperatorMessage::notice(QStringLiteral("设置考勤机时间成功！"));
  }
  return OperatorMessage::error(QStringLiteral("设置考勤机时间失败，请稍后重试！"));
}

std::variant<int, OperatorMessage> ParseFingerNumber(const QString& text) {
  if (text.isEmpty()) return OperatorMessage::error(kFingerNumberEmptyText);
  // Uses ParseInteger's base-10 conversion; text that fails it is quoted back in the message.
  if (const auto number = ParseInteger(text)) return *number;
  return OperatorMessage::error(QStringLiteral("指纹号 \"%1\" 不是有效的整数").arg(text));
}

OperatorMessage RemoveFingerprint(TCZKEM& device, int machine, int fingerNumber) {
  // Passes backup number 0 and the machine number twice. ApplyChanges runs only after a successful
  // removal, and its own result does not change the message.
  if (device.RemoveFingerEntry(machine, fingerNumber, 0, machine)) {
    device.ApplyChanges(machine);
    return OperatorMessage::notice(QStringLiteral("删除指纹成功！"));
  }
  return OperatorMessage::error(QStringLiteral("删除指纹失败，请确认指纹号正确并稍后重试！"));
}

// The texts are built once, on the first call. ManagementLog, and any value outside the three
// cases, gets the management log texts.
const EraseTexts& TextsFor(EraseKind kind) {
  static const EraseTexts administrators{
      QStringLiteral("确定清除考勤机所有管理员？"), QStringLiteral("正在清除考勤机所有管理员..."),
      QStringLiteral("清除考勤机所有管理员成功！"), QStringLiteral("考勤机已经不存在管理员！")};
  static const EraseTexts attendanceLog{
      QStringLiteral("确定清除所有考勤记录？"), QStringLiteral("正在清除所有考勤记录..."),
      QStringLiteral("清除所有考勤记录成功！"), QStringLiteral("考勤机考勤记录为空！")};
  static const EraseTexts managementLog{
      QStringLiteral("确定清除所有管理记录？"), QStringLiteral("正在清除所有管理记录..."),
      QStringLiteral("清除所有管理记录成功！"), QStringLiteral("考勤机管理记录为空！")};
  switch (kind) {
    case EraseKind::Administrators: return administrators;
    case EraseKind::AttendanceLog: return attendanceLog;
    case EraseKind::ManagementLog: break;
  }
  return managementLog;
}

OperatorMessage Erase(TCZKEM& device, int machine, EraseKind kind) {
  bool erased = false;
  switch (kind) {
    case EraseKind::Administrators: erased = device.WipeAdministrators(machine); break;
    case EraseKind::AttendanceLog: erased = device.WipeAttendanceLog(machine); break;
    case EraseKind::ManagementLog: erased = device.WipeManagementLog(machine); break;
  }
  const EraseTexts& texts = TextsFor(kind);
  // A false erase is shown as a clock with nothing to erase, as a notice rather than an error, and
  // nothing is applied.
  if (!erased) return OperatorMessage::notice(texts.empty);
  device.ApplyChanges(machine);
  return OperatorMessage::notice(texts.success);
}

// Each step sits in its own try, so a throw from one still leaves the next one called, and
// noexcept holds because nothing escapes.
void CloseTimeClock(TCZKEM* device, int machine) noexcept {
  if (!device) return;
  // Each call on its own: a link that is already gone must not keep the
  // later calls from running.
  try {
    device->ApplyChanges(1);
  } catch (...) {
  }
  try {
    device->SetDeviceFlag(machine, true);
  } catch (...) {
  }
  try {
    device->CloseLink();
  } catch (...) {
  }
}

}  // namespace attendance
