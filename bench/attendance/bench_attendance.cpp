// SPDX-License-Identifier: MIT
// How fast the attendance upload pass moves records, next to the bare cost of
// the same HTTP requests, and how much memory the pass and reading a full
// clock take.
//
//   bench_attendance [--records N] [--rounds R] [--memory-records M]
//
// 1. A transfer pass of N records (clocksim --seed-records N) against the
//    demo service: login check, reading, one upload per record, LastTime
//    (written at most once a second), the check read and the erase.
//    config.ini lies on disk beside the benchmark (not in a memory-backed
//    temporary folder), as it does beside the program.
// 2. The same N upload requests as a plain keep-alive GET loop on one
//    client, against a fresh service, each URL built inside the timed loop
//    the way the pass builds it. 1 and 2 run R times (3 by default); the
//    ratio of their rates is reported per round and as the median.
// 3. What the pass would spend rewriting config.ini after every accepted
//    record (the LastTime writes on their own).
// 4. Peak memory (VmHWM, getrusage maxrss) while reading M records from the
//    clock into the pass's list, measured first, on the fresh process; the
//    peak after the passes follows the rounds.
// Everything runs on 127.0.0.1; the simulators are stopped at the end.
#include "attendance/device.h"
#include "attendance/transfer.h"
#include "clocksim_process.h"
#include "desk/config.h"
#include "desk/http_client.h"
#include "desk/service.h"
#include "deskservice_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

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

// A folder beside the benchmark, on the disk the build lies on.
QString OnDisk() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-config-XXXXXX"));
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

struct PassRun {
  double seconds = 0;
  double readSeconds = 0;  // the login check and reading the clock
  long peakKilobytes = 0;  // VmHWM right after the pass
  std::vector<attendance::AttendanceRecord> records;
};

// A whole transfer pass over `records` records against a fresh clock and
// service.
PassRun RunPass(int records, const QString& serial) {
  PassRun run;
  testsupport::ClocksimProcess clock({"--seed-records", QString::number(records)},
                                     testsupport::ClocksimProcess::Link::Tcp, 60000);
  if (!clock.isReady()) Fail(clock.errorText());
  DeskServiceProcess service;
  if (!service.started()) Fail(service.errorText());
  QTemporaryDir directory(OnDisk());
  const desk::ConfigStore config(directory.path());
  PointConfig(config, service, clock.port());

  // The records for the GET loop, read beforehand on a link of their own
  // (the clock keeps them; only the pass erases).
  {
    const auto reader = Connect(clock.port());
    const auto read = attendance::ReadAttendanceRecords(*reader, 1);
    if (!read) Fail(QStringLiteral("clock holds no records"));
    run.records = read->records;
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
  run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  run.peakKilobytes = StatusKilobytes("VmHWM");
  run.readSeconds = static_cast<double>(uploadStartedNs) / 1e9;
  if (result.accepted != static_cast<std::size_t>(records) || !result.clockErased) {
    Fail(QStringLiteral("the pass did not go through: %1 accepted, message %2")
             .arg(result.accepted)
             .arg(result.message ? result.message->text : QString()));
  }
  return run;
}

// The same upload requests as a bare keep-alive GET loop against a fresh
// service; each URL is built inside the timed loop, as the pass builds it.
// The client first passes the login check, as in the pass, so that it sends
// the same cookie with every request.
double RunGetLoop(const std::vector<attendance::AttendanceRecord>& list, const QString& serial) {
  DeskServiceProcess service;
  if (!service.started()) Fail(service.errorText());
  const QString url = service.url("/attendance");
  const QString company = QStringLiteral("演示公司");
  const QString user = QStringLiteral("demo");
  const QString digest = desk::PasswordDigest("demo");
  const auto http = desk::MakeHttpClient(desk::AttendanceClientOptions());
  if (attendance::CheckLogin(*http, service.url("/checklogin"), user, digest, serial)) {
    Fail(QStringLiteral("GET loop: the login check failed"));
  }
  QElapsedTimer timer;
  timer.start();
  for (const auto& record : list) {
    const auto reply =
        http->get(desk::BuildUploadRequest(url, company, user, digest, attendance::RecordText(record), serial));
    if (!reply || *reply != "1") Fail(QStringLiteral("GET loop: unexpected answer"));
  }
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// 4: the peak memory of reading `memoryRecords` records from a fresh clock.
struct MemoryFigures {
  long hwmBefore = 0;
  long hwmAfter = 0;
  long rssAfter = 0;
  std::size_t count = 0;
  double readSeconds = 0;
};

MemoryFigures MeasureClockReading(int memoryRecords) {
  MemoryFigures figures;
  testsupport::ClocksimProcess clock({"--seed-records", QString::number(memoryRecords)},
                                     testsupport::ClocksimProcess::Link::Tcp, 60000);
  if (!clock.isReady()) Fail(clock.errorText());
  const auto device = Connect(clock.port());
  figures.hwmBefore = StatusKilobytes("VmHWM");
  QElapsedTimer timer;
  timer.start();
  const auto read = attendance::ReadAttendanceRecords(*device, 1);
  figures.readSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (!read) Fail(QStringLiteral("clock holds no records"));
  figures.count = read->records.size();
  figures.hwmAfter = StatusKilobytes("VmHWM");
  figures.rssAfter = MaxRssKilobytes();
  return figures;
}

// 1 and 2, in rounds: on a shared machine one run says little, the median
// of a few says more. Each round's figures are printed as it ends.
struct RoundFigures {
  double medianRatio = 0;
  long passHwm = 0;
  std::vector<attendance::AttendanceRecord> lastRecords;  // the last pass's list
};

RoundFigures RunRounds(int records, int rounds, const QString& serial) {
  RoundFigures figures;
  std::vector<double> ratios;
  for (int round = 1; round <= rounds; ++round) {
    const PassRun pass = RunPass(records, serial);
    const double loopSeconds = RunGetLoop(pass.records, serial);
    const double passRate = records / pass.seconds;
    const double loopRate = records / loopSeconds;
    ratios.push_back(passRate / loopRate);
    figures.passHwm = std::max(figures.passHwm, pass.peakKilobytes);
    std::printf(
        "round %d: transfer pass %8.3f s (%7.0f records/s; login and reading the clock %.3f s), "
        "GET loop %8.3f s (%7.0f requests/s), ratio %.3f\n",
        round, pass.seconds, passRate, pass.readSeconds, loopSeconds, loopRate, ratios.back());
    std::fflush(stdout);
    figures.lastRecords = pass.records;
  }
  std::sort(ratios.begin(), ratios.end());
  figures.medianRatio = ratios[ratios.size() / 2];
  return figures;
}

// 3. What writing LastTime after every accepted record would cost: each a
// whole-file rewrite that is synced before its rename. A sample of the
// writes, at most 500 (each costs milliseconds). Returns the seconds and
// the number of writes.
std::pair<double, std::size_t> MeasureLastTimeWrites(const std::vector<attendance::AttendanceRecord>& list) {
  const std::size_t writes = std::min<std::size_t>(list.size(), 500);
  QTemporaryDir directory(OnDisk());
  const desk::ConfigStore config(directory.path());
  config.WriteConfigValue("System", "AttendanceUrl", "http://127.0.0.1:1/attendance");
  QElapsedTimer timer;
  timer.start();
  for (std::size_t i = 0; i < writes; ++i) {
    config.WriteConfigValue("Finger", "LastTime", desk::FormatLastTime(*attendance::RecordTime(list[i].time)));
  }
  return {static_cast<double>(timer.nsecsElapsed()) / 1e9, writes};
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int records = 10000;
  int memoryRecords = 100000;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") records = std::atoi(argv[i + 1]);
    if (name == "--memory-records") memoryRecords = std::atoi(argv[i + 1]);
    if (name == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const QString serial = QStringLiteral("CLOCKSIM-0001");

  // 4 first, while the process is fresh: memory for a full clock.
  const MemoryFigures memory = MeasureClockReading(memoryRecords);
  RoundFigures passes = RunRounds(records, rounds, serial);
  const auto [writeSeconds, writes] = MeasureLastTimeWrites(passes.lastRecords);
  passes.lastRecords.clear();
  passes.lastRecords.shrink_to_fit();

  std::printf("pass rate / GET loop rate, median of %d rounds of %d records: %.3f\n", rounds, records,
              passes.medianRatio);
  std::printf("peak memory after the passes: VmHWM %ld kB\n", passes.passHwm);
  const double perWrite = writes > 0 ? writeSeconds / static_cast<double>(writes) : 0.0;
  std::printf("a LastTime write to config.ini: %.3f ms (of %zu); one per record would add %.1f s to this pass\n",
              perWrite * 1e3, writes, perWrite * records);
  std::printf("reading %zu records from the clock:  %8.3f s\n", memory.count, memory.readSeconds);
  std::printf("peak memory: VmHWM %ld kB before, %ld kB after (+%ld kB, %.1f bytes/record); maxrss %ld kB\n",
              memory.hwmBefore, memory.hwmAfter, memory.hwmAfter - memory.hwmBefore,
              memory.count
                  ? 1024.0 * static_cast<double>(memory.hwmAfter - memory.hwmBefore) / static_cast<double>(memory.count)
                  : 0.0,
              memory.rssAfter);
  return 0;
}
