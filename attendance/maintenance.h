// SPDX-License-Identifier: MIT
// Time clock maintenance, without widgets: reading and setting its clock,
// deleting a fingerprint, the three erase actions and the close sequence.
// The dialog asks the confirmations, shows the status line and the messages.
#pragma once

#include "attendance/device.h"
#include "attendance/transfer.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <optional>
#include <variant>

namespace attendance {

struct ClockReading {
  QDate date;
  QTime time;
};

inline const QString kReadClockStatus = QStringLiteral("正在读取考勤机时间...");
inline const QString kReadClockFailedText = QStringLiteral("读取考勤机时间失败，请稍后重试！");
inline const QString kSaveClockStatus = QStringLiteral("正在保存考勤机时间...");

// The clock's date and time; nullopt when the clock refused or gave a date
// or time that does not exist. Throws DeviceError.
std::optional<ClockReading> ReadDeviceClock(TCZKEM& device, int machine);

// WriteClock with the date and time shown; the message to show either way.
OperatorMessage WriteDeviceClock(TCZKEM& device, int machine, const QDate& date, const QTime& time);

inline const QString kFingerNumberEmptyText = QStringLiteral("指纹号不能为空！");
inline const QString kRemoveFingerConfirmation = QStringLiteral("确定删除该指纹？");
inline const QString kRemoveFingerStatus = QStringLiteral("正在删除指纹...");

// The number typed in txtFingerNo, or the message that stops the deletion
// before it asks for confirmation.
std::variant<int, OperatorMessage> ParseFingerNumber(const QString& text);

// RemoveFingerEntry and, when it worked, ApplyChanges. Throws DeviceError.
OperatorMessage RemoveFingerprint(TCZKEM& device, int machine, int fingerNumber);

enum class EraseKind { Administrators, AttendanceLog, ManagementLog };

struct EraseTexts {
  QString confirmation;
  QString status;
  QString success;
  QString empty;
};

const EraseTexts& TextsFor(EraseKind kind);

// The erase and, when the clock held something to erase, ApplyChanges.
// Throws DeviceError.
OperatorMessage Erase(TCZKEM& device, int machine, EraseKind kind);

// ApplyChanges(1), SetDeviceFlag(machine, true), CloseLink(); every failure,
// a thrown one included, is ignored: the operator is leaving. No call
// without a device.
void CloseTimeClock(TCZKEM* device, int machine) noexcept;

}  // namespace attendance
