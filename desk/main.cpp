#include "demo_read.h"
#include "main_window.h"
#include "messages.h"
#include "skin.h"

#include <QApplication>
#include <QCommandLineParser>

#include <exception>
#include <memory>

#include "attendance/attendance_dialog.h"

namespace {

// The program's top-level error display: an error that no handler caught
// (a refused config.ini write, say) is shown to the operator instead of
// ending the program.
class DeskApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      desk::showError(QApplication::activeWindow(), QString::fromUtf8(error.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  DeskApplication app(argc, argv);
  // The taskbar shows the main window's title, "Ostrel". No display name is
  // set: Qt would append it to every dialog's and message box's caption.
  QApplication::setApplicationName(QStringLiteral("memberdesk"));
  // The program ends only through the close confirmation; hiding the main
  // window and closing a dialog must not end it.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser options;
  QCommandLineOption demoReadCard(QStringLiteral("demo-read-card"));
  QCommandLineOption screenshot(QStringLiteral("screenshot"), QString(), QStringLiteral("path"));
  demoReadCard.setFlags(QCommandLineOption::HiddenFromHelp);
  screenshot.setFlags(QCommandLineOption::HiddenFromHelp);
  options.addOption(demoReadCard);
  options.addOption(screenshot);
  options.process(app);

  desk::ApplySkin();

  bool ended = false;
  int exitCode = 0;
  desk::DeskEnvironment environment;
  environment.exeDir = QCoreApplication::applicationDirPath();
  environment.openAttendance = [](QWidget* owner, const desk::ConfigStore& config) {
    attendance::ShowAttendanceDialog(owner, config);
  };
  environment.endProgram = [&](int code) {
    ended = true;
    exitCode = code;
    QCoreApplication::exit(code);
  };

  desk::TForm1 form(environment);
  std::unique_ptr<desk::DemoRead> demo;
  if (options.isSet(demoReadCard)) demo = std::make_unique<desk::DemoRead>(form, options.value(screenshot));

  form.show();
  form.FormCreate();
  // The operator may have confirmed the exit while the start-up probe waited.
  if (ended) return exitCode;
  return QApplication::exec();
}
