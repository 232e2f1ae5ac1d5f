// SPDX-License-Identifier: MIT
#include "attendance/ui/attendance_dialog.h"

#include "attendance/ui/form3.h"

namespace attendance {

void ShowAttendanceDialog(QWidget* owner, const desk::ConfigStore& config) {
  // A new dialog on every press; closing only hides it and its owner keeps
  // it. Nothing shows a closed dialog again, so the next press lets the
  // closed ones go: a day of upload passes does not pile up hidden dialogs,
  // each holding its connections to the service.
  if (owner != nullptr) {
    for (TForm3* closed : owner->findChildren<TForm3*>(Qt::FindDirectChildrenOnly)) {
      if (closed->wasClosed() && !closed->isVisible()) closed->deleteLater();
    }
  }
  auto* dialog = new TForm3(owner, config);
  dialog->show();
}

}  // namespace attendance
