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

ProcessFigures ReadProcessFigures() {
  ProcessFigures figures;
  QFile status(QStringLiteral("/proc/self/status"));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) figures.residentMiB = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
  }
  // The listing itself holds a descriptor of /proc/self/fd while it reads.
  figures.descriptors = EntriesOf(QStringLiteral("/proc/self/fd")) - 1;
  figures.threads = EntriesOf(QStringLiteral("/proc/self/task"));
  return figures;
}

}  // namespace desksoak
