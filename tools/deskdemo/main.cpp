// SPDX-License-Identifier: MIT
// deskdemo: the desk program's own windows, built through the program's
// wiring, driven by themselves for a demonstration without an operator (see
// demo_driver.h). memberdesk itself has no such mode.
//
//   deskdemo [--desk-dir DIR] [--screenshot PATH]
#include "app/desk_program.h"
#include "demo_driver.h"

#include <QCommandLineParser>

int main(int argc, char* argv[]) {
  app::DeskApplication application(argc, argv);

  QCommandLineParser options;
  options.setApplicationDescription(
      QStringLiteral("Reads the demo member card and uploads the time clock's records "
                     "through memberdesk's windows, by itself."));
  options.addHelpOption();
  const QCommandLineOption deskDir(QStringLiteral("desk-dir"),
                                   QStringLiteral("Where config.ini and Error.html are (default: beside deskdemo)."),
                                   QStringLiteral("directory"));
  const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                      QStringLiteral("Save a picture of the main window after the card read here, "
                                                     "and one of the attendance dialog beside it."),
                                      QStringLiteral("path"));
  options.addOption(deskDir);
  options.addOption(screenshot);
  options.process(application);

  app::DeskProgram program(options.value(deskDir));
  const deskdemo::DemoDriver driver(program.mainWindow(), options.value(screenshot));
  return program.run();
}
