// SPDX-License-Identifier: MIT
// desksoak: a working day at the front desk against the stand-ins, played
// through memberdesk's own windows, built through the program's wiring as
// deskdemo builds them (see soak_driver.h and README.md). memberdesk itself
// has no such mode.
//
//   desksoak [--reads N] [--upload-every N] [--settings-every N]
//            [--unplug-every N] [--punches N] [--time-limit SECONDS]
#include "app/desk_program.h"
#include "desk/config.h"
#include "soak_driver.h"
#include "stand_ins.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

// The browser engine's needs on a machine like the test machines: no
// sandbox as root, and no reliance on a small /dev/shm.
void PrepareBrowserEnvironment() {
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-dev-shm-usage");
  }
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// config.ini beside the program, pointed at the stand-ins, with the demo
// service's login (company 演示公司, user demo, password demo).
void WriteConfig(const desk::ConfigStore& config, const desksoak::StandIns& standIns) {
  const QString system = QStringLiteral("System");
  const QString service = standIns.serviceUrl();
  config.EnsureConfigFile();
  config.WriteConfigValue(system, QStringLiteral("Url"), service + QStringLiteral("/member?demo=1"));
  config.WriteConfigValue(system, QStringLiteral("HttpCheckUrl"), service + QStringLiteral("/probe"));
  config.WriteConfigValue(system, QStringLiteral("CheckLoginUrl"), service + QStringLiteral("/checklogin"));
  config.WriteConfigValue(system, QStringLiteral("AttendanceUrl"), service + QStringLiteral("/attendance"));
  config.WriteConfigValue(system, QStringLiteral("Company"), QStringLiteral("演示公司"));
  config.WriteConfigValue(system, QStringLiteral("UserName"), QStringLiteral("demo"));
  config.WriteConfigValue(system, QStringLiteral("Password"), desk::PasswordDigest(QStringLiteral("demo")));
  const QString finger = QStringLiteral("Finger");
  config.WriteConfigValue(finger, QStringLiteral("Type"), QStringLiteral("TCP/IP"));
  config.WriteConfigValue(finger, QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
  config.WriteConfigValue(finger, QStringLiteral("IPPort"), QString::number(standIns.clockPort()));
  config.WriteConfigValue(finger, QStringLiteral("MachineNumber"), QStringLiteral("1"));
}

// The day's plan from the command line, and the seconds it may take
// (`limitSeconds`); a wrong number ends the program with exit code 2.
desksoak::SoakPlan ReadPlan(const QCoreApplication& application, int& limitSeconds) {
  QCommandLineParser options;
  options.setApplicationDescription(
      QStringLiteral("A working day at the front desk through memberdesk's windows, against the stand-ins: "
                     "prints resident memory, descriptors, threads, Qt objects, reads per second and records "
                     "uploaded and lost at the start, after the warm-up and at the end."));
  options.addHelpOption();
  desksoak::SoakPlan plan;
  const auto number = [&](const char* name, const char* description, int value) {
    QCommandLineOption option(QString::fromLatin1(name), QString::fromUtf8(description), QStringLiteral("n"),
                              QString::number(value));
    options.addOption(option);
    return option;
  };
  const auto reads = number("reads", "Member card reads (default 10000).", plan.reads);
  const auto uploadEvery = number("upload-every", "Reads between upload passes (default 500).", plan.uploadEvery);
  const auto settingsEvery =
      number("settings-every", "Reads between settings saves (default 1000).", plan.settingsEvery);
  const auto unplugEvery = number("unplug-every", "Reads between pulled cables (default 2500).", plan.unplugEvery);
  const auto punches = number("punches", "Punches before each pass (default 10).", plan.punchesPerPass);
  const auto timeLimit = number("time-limit", "Seconds before the day is given up (default: from the plan).", 0);
  options.process(application);

  const auto value = [&](const QCommandLineOption& option, int lowest) {
    bool ok = false;
    const int parsed = options.value(option).toInt(&ok);
    if (!ok || parsed < lowest) {
      std::fprintf(stderr, "desksoak: --%s needs a number of at least %d\n", qPrintable(option.names().first()),
                   lowest);
      std::exit(2);
    }
    return parsed;
  };
  plan.reads = value(reads, 1);
  plan.uploadEvery = value(uploadEvery, 3);
  plan.settingsEvery = value(settingsEvery, 1);
  plan.unplugEvery = value(unplugEvery, 1);
  plan.punchesPerPass = value(punches, 0);
  limitSeconds = value(timeLimit, 0);
  if (limitSeconds == 0) limitSeconds = 120 + plan.reads / 2 + 60 * (plan.reads / plan.uploadEvery + 1);
  return plan;
}

}  // namespace

int main(int argc, char* argv[]) {
  PrepareBrowserEnvironment();
  app::DeskApplication application(argc, argv);

  int limitSeconds = 0;
  const desksoak::SoakPlan plan = ReadPlan(application, limitSeconds);

  QTemporaryDir work;
  if (!work.isValid()) {
    std::fprintf(stderr, "desksoak: no scratch folder\n");
    return 1;
  }
  desksoak::StandIns standIns(work.path());
  QString error;
  if (!standIns.start(&error)) {
    std::fprintf(stderr, "desksoak: %s\n", qPrintable(error));
    return 1;
  }
  const QString deskDir = QDir(work.path()).filePath(QStringLiteral("desk"));
  QDir().mkpath(deskDir);
  QFile::copy(QStringLiteral(DESK_ERROR_PAGE), QDir(deskDir).filePath(QStringLiteral("Error.html")));
  WriteConfig(desk::ConfigStore(deskDir), standIns);
  qputenv("TAGPORT_COM1", standIns.readerLink().toLocal8Bit());

  app::DeskProgram program(deskDir);
  desksoak::SoakDriver driver(program.mainWindow(), standIns, plan);
  QTimer::singleShot(limitSeconds * 1000, &application, [limitSeconds] {
    std::fprintf(stderr, "desksoak: the day did not end within %d s\n", limitSeconds);
    QCoreApplication::exit(3);
  });
  return program.run();
}
