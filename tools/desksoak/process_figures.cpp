// SPDX-License-Identifier: MIT
#include "process_figures.h"

#include <QDir>
#include <QFile>

namespace desksoak {

namespace {

// Entries of a /proc folder, "." and ".." left out.
int EntriesOf(const QString& folder) {
  return static_cast<int>(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

}  // namespace

ProcessFigures ReadProcessFigures(long long processId) {
  const QString folder = processId > 0 ? QStringLiteral("/proc/%1").arg(processId) : QStringLiteral("/proc/self");
  ProcessFigures figures;
  QFile status(folder + QStringLiteral("/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) figures.residentMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
  }
  // Listing our own descriptors holds one of /proc/self/fd while it reads.
  figures.descriptors = EntriesOf(folder + QStringLiteral("/fd")) - (processId > 0 ? 0 : 1);
  figures.threads = EntriesOf(folder + QStringLiteral("/task"));
  return figures;
}

}  // namespace desksoak
