// SPDX-License-Identifier: MIT
#include "app/desk_program.h"

#include "attendance/ui/attendance_dialog.h"
#include "desk/config_location.h"
#include "desk/log.h"
#include "desk/messages.h"
#include "desk/ui/main_window.h"
#include "desk/ui/skin.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QNetworkProxyFactory>
#include <QTranslator>

#include <exception>

namespace app {

namespace {

// Qt's own texts (the edit boxes' context menus, the standard buttons) in
// Chinese: from beside the executable where a Windows build ships them, else
// from Qt's translations folder.
void LoadQtChineseTexts(QCoreApplication& application) {
  auto* translator = new QTranslator(&application);
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  for (const QString& folder : {QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                                QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(translator);
      return;
    }
  }
  delete translator;
}

int& ArgcWithSharedContexts(int& argc) {
  // The browser wants its OpenGL contexts shared before the application exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  return argc;
}

}  // namespace

DeskApplication::DeskApplication(int& argc, char** argv) : QApplication(ArgcWithSharedContexts(argc), argv) {
  // The taskbar shows the main window's title, "Ostrel". No display name is
  // set: Qt would append it to every dialog's and message box's caption.
  setApplicationName(QStringLiteral("memberdesk"));
  setQuitOnLastWindowClosed(false);
  LoadQtChineseTexts(*this);
  // The embedded browser takes its proxy from Qt's settings; the system's
  // (on Linux the same http_proxy, https_proxy and no_proxy as the program's
  // own requests) rather than none.
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  desk::ApplySkin();
}

bool DeskApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    desk::showError(activeWindow(), QString::fromUtf8(error.what()));
  }
  return false;
}

DeskProgram::DeskProgram(const QString& deskDir) {
  desk::DeskEnvironment environment;
  environment.exeDir = deskDir.isEmpty() ? QCoreApplication::applicationDirPath() : deskDir;
  environment.configDir = desk::FindConfigDirectory(environment.exeDir);
  log_ = std::make_unique<desk::ProgramLog>(desk::FindLogDirectory(environment.exeDir, environment.configDir));
  qCInfo(desk::logProgram).noquote() << "memberdesk starts, process" << QCoreApplication::applicationPid();
  desk::TraceReaderIntoLog(desk::ProgramLog::filePath());
  environment.openAttendance = [](QWidget* owner, const desk::ConfigStore& config) {
    attendance::ShowAttendanceDialog(owner, config);
  };
  environment.endProgram = [this](int code) {
    ended_ = true;
    exitCode_ = code;
    QCoreApplication::exit(code);
  };
  mainWindow_ = std::make_unique<desk::TForm1>(std::move(environment));
  qCInfo(desk::logConfig).noquote() << "settings in" << QDir::toNativeSeparators(mainWindow_->config().filePath());
}

DeskProgram::~DeskProgram() {
  mainWindow_.reset();
  qCInfo(desk::logProgram) << "memberdesk ends, exit code" << exitCode_;
}

int DeskProgram::run() {
  mainWindow_->show();
  mainWindow_->FormCreate();
  // The operator may have confirmed the exit while the start-up probe waited.
  if (!ended_) exitCode_ = QApplication::exec();
  return exitCode_;
}

}  // namespace app
