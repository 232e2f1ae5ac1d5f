// SPDX-License-Identifier: MIT
// memberdesk: the front-desk program.
#include <iostream>

#include "app/command_line.h"
#include "app/desk_program.h"
#include "desk/ui/message_box.h"

int main(int argc, char* argv[]) {
  // Answered before the application object exists, so printing the help or the version needs no
  // display.
  if (const auto exitCode = app::AnswerInformationOptions(argc, argv, std::cout)) return *exitCode;
  app::DeskApplication application(argc, argv);
  const desk::MessageBoxSink messageBoxes;
  app::DeskProgram program;
  return program.run();
}
