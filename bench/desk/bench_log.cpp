// SPDX-License-Identifier: MIT
// What the program's log costs a line: appended to the file (stat, open,
// write, close; rotating at the cap), and through Qt's logging with the
// program's handler (line formatted, file and standard error). An upload pass
// writes one line per record, so this is the price the log adds to each
// request of the pass.
#include "desk/log.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// A line as long as a logged upload request.
const QByteArray kLine =
    "2024-06-17 09:30:02.418 info     service: GET http://127.0.0.1:8080/attendance?company=%E6%BC%94%E7%A4%BA"
    "&username=demo&password=***&record=15|2014|3|7|8|5|9&sn=A1B2 -> 200, 1 bytes, 1 ms";

void BM_LogFileAppend(benchmark::State& state) {
  const QTemporaryDir folder;
  desk::LogFile log(QDir(folder.path()).filePath(QStringLiteral("memberdesk.log")));
  for (auto _ : state) benchmark::DoNotOptimize(log.append(kLine));
  state.SetBytesProcessed(state.iterations() * (kLine.size() + 1));
}
BENCHMARK(BM_LogFileAppend);

void BM_ProgramLogLine(benchmark::State& state) {
  const QTemporaryDir folder;
  // The program's handler echoes each line to standard error; here that
  // goes nowhere, as on a desktop.
  std::FILE* standardError = std::freopen("/dev/null", "w", stderr);
  {
    const desk::ProgramLog log(folder.path());
    const QString target = QString::fromLatin1(kLine.mid(kLine.indexOf("GET ") + 4, 150));
    for (auto _ : state) qCInfo(desk::logService).noquote() << "GET" << target << "-> 200, 1 bytes, 1 ms";
  }
  benchmark::DoNotOptimize(standardError);
}
BENCHMARK(BM_ProgramLogLine);

}  // namespace
