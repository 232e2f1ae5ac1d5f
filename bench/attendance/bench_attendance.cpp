// How fast the attendance upload pass moves records, next to the bare cost of
// the same HTTP requests, and how much memory reading a full clock takes.
//
//   bench_attendance [--records N] [--memory-records M]
//
// 1. A transfer pass of N records (clocksim --seed-records N) against the
//    demo service: login check, reading, one upload per record, LastTime after
//    each accepted record, the check read and the erase.
// 2. The same N upload requests (same URLs) as a plain keep-alive GET loop on
//    one client, against a fresh service.
// 3. The LastTime writes of the pass on their own (config.ini rewrites).
// 4. Peak memory (VmHWM, getrusage maxrss) while reading M records from the
//    clock into the pass's list.
// Everything runs on 127.0.0.1; the simulators are stopped at the end.
#include "attendance/device.h"
#include "attendance/transfer.h"
#include "clocksim_process.h"
#include "desk/config.h"
#include "desk/http_client.h"
#include "desk/service.h"
#include "deskservice_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long StatusKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

long MaxRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "bench_attendance: %s\n", qPrintable(message));
  std::exit(1);
}

std::shared_ptr<attendance::TCZKEM> Connect(int port) {
  std::shared_ptr<attendance::TCZKEM> device = attendance::CreateTimeClock();
  if (!device->OpenNetworkLink("127.0.0.1", port)) Fail(QStringLiteral("cannot reach clocksim"));
  return device;
}

void PointConfig(const desk::ConfigStore& config, const DeskServiceProcess& service, int clockPort) {
  config.WriteConfigValue("System", "CheckLoginUrl", service.url("/checklogin"));
  config.WriteConfigValue("System", "AttendanceUrl", service.url("/attendance"));
  config.WriteConfigValue("System", "Company", QStringLiteral("演示公司"));
  config.WriteConfigValue("System", "UserName", "demo");
  config.WriteConfigValue("System", "Password", desk::PasswordDigest("demo"));
  config.WriteConfigValue("Finger", "Type", "TCP/IP");
  config.WriteConfigValue("Finger", "IP", "127.0.0.1");
  config.WriteConfigValue("Finger", "IPPort", QString::number(clockPort));
  config.WriteConfigValue("Finger", "MachineNumber", "1");
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int records = 10000;
  int memoryRecords = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") records = std::atoi(argv[i + 1]);
    if (name == "--memory-records") memoryRecords = std::atoi(argv[i + 1]);
  }
  const QString serial = QStringLiteral("CLOCKSIM-0001");

  // 1. The transfer pass.
  double passSeconds = 0;
  double readSeconds = 0;
  std::vector<attendance::AttendanceRecord> list;
  {
    testsupport::ClocksimProcess clock({"--seed-records", QString::number(records)});
    if (!clock.isReady()) Fail(clock.errorText());
    DeskServiceProcess service;
    if (!service.started()) Fail(service.errorText());
    QTemporaryDir directory;
    const desk::ConfigStore config(directory.path());
    PointConfig(config, service, clock.port());

    // The URLs of the GET loop: the same records, read beforehand on a link
    // of their own (the clock keeps them; only the pass erases).
    {
      const auto reader = Connect(clock.port());
      const auto read = attendance::ReadAttendanceRecords(*reader, 1);
      if (!read) Fail(QStringLiteral("clock holds no records"));
      list = read->records;
      reader->CloseLink();
    }

    const auto device = Connect(clock.port());
    std::shared_ptr<desk::HttpClient> http = desk::MakeHttpClient(desk::AttendanceClientOptions());
    QElapsedTimer timer;
    qint64 uploadStartedNs = 0;
    attendance::TransferObserver observer;
    observer.status = [&](const QString& text) {
      if (text == attendance::kUploadingStatus) uploadStartedNs = timer.nsecsElapsed();
    };
    observer.progress = [](std::size_t, std::size_t) {};
    attendance::TransferPass pass(device, http, config, 1, serial, observer);
    timer.start();
    const attendance::TransferResult result = pass.run();
    passSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    readSeconds = static_cast<double>(uploadStartedNs) / 1e9;
    if (result.accepted != static_cast<std::size_t>(records) || !result.clockErased) {
      Fail(QStringLiteral("the pass did not go through: %1 accepted, message %2")
               .arg(result.accepted)
               .arg(result.message ? result.message->text : QString()));
    }
  }

  // 2. The same requests as a bare GET loop.
  double loopSeconds = 0;
  {
    DeskServiceProcess service;
    if (!service.started()) Fail(service.errorText());
    const QString url = service.url("/attendance");
    const QString digest = desk::PasswordDigest("demo");
    std::vector<QByteArray> urls;
    urls.reserve(list.size());
    for (const auto& record : list) {
      urls.push_back(desk::BuildUploadRequest(url, QStringLiteral("演示公司"), "demo", digest,
                                              attendance::RecordText(record), serial));
    }
    const auto http = desk::MakeHttpClient(desk::AttendanceClientOptions());
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& target : urls) {
      const auto reply = http->get(target);
      if (!reply || *reply != "1") Fail(QStringLiteral("GET loop: unexpected answer"));
    }
    loopSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  }

  // What the pass spends on config.ini: one LastTime write per accepted
  // record, each a whole-file rewrite that is synced before its rename.
  double writeSeconds = 0;
  {
    QTemporaryDir directory;
    const desk::ConfigStore config(directory.path());
    config.WriteConfigValue("System", "AttendanceUrl", "http://127.0.0.1:1/attendance");
    QElapsedTimer timer;
    timer.start();
    for (const auto& record : list) {
      config.WriteConfigValue("Finger", "LastTime", desk::FormatLastTime(*attendance::RecordTime(record.time)));
    }
    writeSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  }
  list.clear();
  list.shrink_to_fit();

  // 3. Memory for a full clock.
  long hwmBefore = 0;
  long hwmAfter = 0;
  long rssAfter = 0;
  std::size_t memoryCount = 0;
  double memoryReadSeconds = 0;
  {
    testsupport::ClocksimProcess clock({"--seed-records", QString::number(memoryRecords)}, testsupport::ClocksimProcess::Link::Tcp,
                                       60000);
    if (!clock.isReady()) Fail(clock.errorText());
    const auto device = Connect(clock.port());
    hwmBefore = StatusKilobytes("VmHWM");
    QElapsedTimer timer;
    timer.start();
    const auto read = attendance::ReadAttendanceRecords(*device, 1);
    memoryReadSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (!read) Fail(QStringLiteral("clock holds no records"));
    memoryCount = read->records.size();
    hwmAfter = StatusKilobytes("VmHWM");
    rssAfter = MaxRssKilobytes();
  }

  const double passRate = records / passSeconds;
  const double loopRate = records / loopSeconds;
  const double uploadSeconds = passSeconds - readSeconds;
  std::printf("transfer pass, %d records:          %8.3f s  %9.0f records/s\n", records, passSeconds, passRate);
  std::printf("  login check and reading the clock: %8.3f s\n", readSeconds);
  std::printf("  uploads, LastTime, check and erase: %7.3f s  %9.0f records/s\n", uploadSeconds,
              records / uploadSeconds);
  std::printf("plain keep-alive GET loop, %d URLs: %8.3f s  %9.0f requests/s\n", records, loopSeconds, loopRate);
  std::printf("pass rate / GET loop rate:           %8.3f\n", passRate / loopRate);
  std::printf("%d LastTime writes to config.ini alone: %6.3f s  %9.0f writes/s\n", records, writeSeconds,
              records / writeSeconds);
  std::printf("reading %zu records from the clock:  %8.3f s\n", memoryCount, memoryReadSeconds);
  std::printf("peak memory: VmHWM %ld kB before, %ld kB after (+%ld kB, %.1f bytes/record); maxrss %ld kB\n",
              hwmBefore, hwmAfter, hwmAfter - hwmBefore,
              memoryCount ? 1024.0 * static_cast<double>(hwmAfter - hwmBefore) / static_cast<double>(memoryCount) : 0.0,
              rssAfter);
  return 0;
}
