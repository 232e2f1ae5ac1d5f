// config.ini reader and writer on arbitrary bytes: no crash, the text kept
// whole, a written key reads back and no other key changes.
#include "desk/config.h"
#include "desk/ini_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::pair<const char*, const char*> kKeys[] = {
    {"System", "Url"}, {"System", "HttpCheckUrl"}, {"system", "company"}, {"Finger", "LastTime"}, {"Finger", "Type"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const desk::ini::Document document(bytes);
  Check(document.bytes() == bytes);

  std::optional<QString> before[std::size(kKeys)];
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    before[i] = document.rawValue(QString::fromLatin1(kKeys[i].first), QString::fromLatin1(kKeys[i].second));
    if (before[i]) Check(desk::ini::CleanValue(*before[i]).size() <= desk::ini::kMaxValueLength);
  }

  desk::ini::Document edited = document;
  const QString value = QStringLiteral("值 v|1");
  edited.setValue(QStringLiteral("Finger"), QStringLiteral("LastCount"), value);
  const desk::ini::Document reread(edited.bytes());
  Check(reread.rawValue(QStringLiteral("FINGER"), QStringLiteral("lastcount")) == value);
  // What a reader sees of every other key stays the same. (The raw text may
  // lose a lone '\r' at the very end of the file, which a line break now
  // follows; readers drop it as a blank anyway.)
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const std::optional<QString> after =
        reread.rawValue(QString::fromLatin1(kKeys[i].first), QString::fromLatin1(kKeys[i].second));
    Check(after.has_value() == before[i].has_value());
    if (after) Check(desk::ini::CleanValue(*after) == desk::ini::CleanValue(*before[i]));
  }

  // The same through the file store; in memory where possible, since every
  // write syncs the file to disk.
  static QTemporaryDir directory(QDir(QStringLiteral("/dev/shm")).exists()
                                     ? QStringLiteral("/dev/shm/fuzz_ini-XXXXXX")
                                     : QDir::temp().filePath(QStringLiteral("fuzz_ini-XXXXXX")));
  const desk::ConfigStore store(directory.path());
  {
    QFile file(store.filePath());
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(bytes) == bytes.size());
  }
  const QString url = store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url"));
  Check(url == (before[0] ? desk::ini::CleanValue(*before[0]) : QString()));
  store.WriteConfigValue(QStringLiteral("Finger"), QStringLiteral("LastCount"), value);
  Check(store.ReadConfigValue(QStringLiteral("Finger"), QStringLiteral("LastCount")) == value);
  Check(store.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Url")) == url);
  return 0;
}
