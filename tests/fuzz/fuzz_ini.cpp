// SPDX-License-Identifier: MIT
// The config.ini parser and editor on arbitrary bytes, in memory (the file
// store around them only reads and writes whole files): no crash, the text
// kept whole, a written key reads back and no other key changes.
//
// Input: file bytes, then optionally a NUL byte and the GBK text of a value
// to write (a value of its own, with the line breaks that must be refused).
#include "desk/config.h"
#include "desk/ini_document.h"
#include "desk/text/gbk.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::pair<const char*, const char*> kKeys[] = {
    {"System", "Url"}, {"System", "HttpCheckUrl"}, {"system", "company"}, {"Finger", "LastTime"}, {"Finger", "Type"},
};

// What a reader of config.ini sees of a key.
QString Read(const desk::ini::Document& document, const char* section, const char* key) {
  const std::optional<QString> raw = document.rawValue(QString::fromLatin1(section), QString::fromLatin1(key));
  return raw ? desk::ini::CleanValue(*raw) : QString();
}

bool HasLineBreakOrNul(const QString& text) {
  return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype split = input.indexOf('\0');
  const QByteArray bytes = split < 0 ? input : input.left(split);
  const QString value = split < 0 ? QStringLiteral("值 v|1") : desk::gbk::Decode(input.mid(split + 1));

  const desk::ini::Document document(bytes);
  Check(document.bytes() == bytes);

  QString before[std::size(kKeys)];
  bool present[std::size(kKeys)];
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    present[i] =
        document.rawValue(QString::fromLatin1(kKeys[i].first), QString::fromLatin1(kKeys[i].second)).has_value();
    before[i] = Read(document, kKeys[i].first, kKeys[i].second);
    Check(before[i].size() <= desk::ini::kMaxValueLength);
  }

  desk::ini::Document edited = document;
  try {
    edited.setValue(QStringLiteral("Finger"), QStringLiteral("LastCount"), value);
  } catch (const std::invalid_argument&) {
    // Only a value that would break the file's lines is refused, and the
    // text stays as it was.
    Check(HasLineBreakOrNul(value));
    Check(edited.bytes() == bytes);
    return 0;
  }
  Check(!HasLineBreakOrNul(value));
  const desk::ini::Document reread(edited.bytes());
  // The value reads back as written, up to what the file's encoding (GBK, or
  // UTF-8 after a byte order mark) can hold, and the encoding stays.
  Check(reread.isUtf8() == document.isUtf8());
  Check(reread.rawValue(QStringLiteral("FINGER"), QStringLiteral("lastcount")) == document.roundTrip(value));
  // What a reader sees of every other key stays the same.
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const bool after =
        reread.rawValue(QString::fromLatin1(kKeys[i].first), QString::fromLatin1(kKeys[i].second)).has_value();
    Check(after == present[i]);
    Check(Read(reread, kKeys[i].first, kKeys[i].second) == before[i]);
  }
  return 0;
}
