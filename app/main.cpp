// memberdesk: the front-desk program.
#include "app/desk_program.h"
#include "desk/ui/message_box.h"

int main(int argc, char* argv[]) {
  app::DeskApplication application(argc, argv);
  const desk::MessageBoxSink messageBoxes;
  app::DeskProgram program;
  return program.run();
}
