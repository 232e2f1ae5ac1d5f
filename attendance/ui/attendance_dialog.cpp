#include "attendance/ui/attendance_dialog.h"

#include "attendance/ui/form3.h"

namespace attendance {

void ShowAttendanceDialog(QWidget* owner, const desk::ConfigStore& config) {
  // A new dialog on every press; closing only hides it and its owner keeps it.
  auto* dialog = new TForm3(owner, config);
  dialog->show();
}

}  // namespace attendance
