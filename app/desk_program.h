// SPDX-License-Identifier: MIT
// The application above the desk and attendance subsystems: the program's
// application object with its top-level error display, and the main window
// wired to the real things (the executable's directory, the service probe,
// the attendance dialog, the message boxes). memberdesk runs it as it is;
// the demo driver (tools/deskdemo) builds the very same windows and drives
// them.
#pragma once

#include <QApplication>
#include <QString>

#include <memory>

namespace desk {
class ProgramLog;
class TForm1;
}  // namespace desk

namespace app {

// The program's top-level error display: an error that no handler caught (a
// refused config.ini write, say) is shown to the operator instead of ending
// the program.
class DeskApplication : public QApplication {
 public:
  // Sets what the program needs before its first window: the shared OpenGL
  // contexts of the browser, the application name, Qt's own Chinese texts
  // and the program's look. The program ends only through the close
  // confirmation: hiding the main window or closing a dialog does not end it.
  DeskApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

class DeskProgram {
 public:
  // The main window on the files in `deskDir` (Error.html, the updater, and
  // config.ini when that folder holds one or takes writes, else the user's
  // configuration folder): the executable's directory when empty. The
  // program's log goes to memberdesk.log beside config.ini when that is
  // beside the program, else to the user's state folder (desk/log.h); it
  // begins with where the settings are kept. One program at a time.
  explicit DeskProgram(const QString& deskDir = {});
  ~DeskProgram();
  DeskProgram(const DeskProgram&) = delete;
  DeskProgram& operator=(const DeskProgram&) = delete;

  desk::TForm1& mainWindow() { return *mainWindow_; }

  // Shows the main window, runs its start-up sequence (the start-up probe
  // keeps the event loop running) and then the event loop until the program
  // ends; returns the exit code.
  int run();

 private:
  std::unique_ptr<desk::ProgramLog> log_;
  bool ended_ = false;
  int exitCode_ = 0;
  std::unique_ptr<desk::TForm1> mainWindow_;
};

}  // namespace app
