// SPDX-License-Identifier: MIT
// Opening the attendance dialog from the main window's "考勤管理" button: a
// new dialog on every press, owned by `owner`, shown without waiting. The
// dialogs of earlier presses that were closed since are deleted.
#pragma once

class QWidget;

namespace desk {
class ConfigStore;
}

namespace attendance {

void ShowAttendanceDialog(QWidget* owner, const desk::ConfigStore& config);

}  // namespace attendance
