// SPDX-License-Identifier: MIT
#include "desk/ini_document.h"

#include "desk/text/ascii.h"
#include "desk/text/gbk.h"

#include <stdexcept>

namespace desk::ini {

namespace {

// The private-profile reader drops ASCII blanks only; the ideographic blank
// (GBK A1A1) is part of a value.
bool IsBlank(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\r' || u == u'\v' || u == u'\f';
}

QStringView TrimBlanks(QStringView text) { return ascii::Trimmed(text, IsBlank); }

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool HasLineBreakOrNul(QStringView text) {
  for (const QChar c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\0') return true;
  }
  return false;
}

}  // namespace

// Structure is found on the bytes only for '=' and the line breaks, which
// can never be the second byte of a GBK character (nor part of a UTF-8 one);
// '[' and ']' can (0x5B, 0x5D), so section headers are recognised on the
// decoded text. The line is decoded once: the first '=' byte is also the
// first '=' of the text.
Document::Line Document::Read(QByteArray content, QByteArray terminator) const {
  Line line;
  line.content = std::move(content);
  line.terminator = std::move(terminator);
  line.text = decode(line.content);
  const QStringView decoded = line.text;
  const auto place = [&](QStringView name) {
    line.nameFrom = name.isEmpty() ? 0 : name.data() - decoded.data();
    line.nameSize = name.size();
  };
  const QStringView text = TrimBlanks(decoded);
  if (text.isEmpty()) {
    line.kind = Kind::Blank;
    return line;
  }
  if (text.front() == u';') {
    line.kind = Kind::Comment;
    return line;
  }
  if (text.front() == u'[') {
    const qsizetype close = text.indexOf(u']');
    if (close > 0) {
      line.kind = Kind::Section;
      place(TrimBlanks(text.mid(1, close - 1)));
      return line;
    }
  }
  const qsizetype equals = line.content.indexOf('=');
  if (equals >= 0) {
    const qsizetype equalsChar = decoded.indexOf(u'=');
    line.kind = Kind::Key;
    place(TrimBlanks(decoded.left(equalsChar)));
    line.valueFrom = equalsChar + 1;
    line.equalsByte = equals;
  }
  return line;
}

QString CleanValue(const QString& raw) {
  QStringView value = TrimBlanks(raw);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    value = value.mid(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) {
    qsizetype cut = kMaxValueLength;
    // Never leave half of a surrogate pair behind.
    if (value[cut - 1].isHighSurrogate()) --cut;
    value.truncate(cut);
  }
  return value.toString();
}

Document::Document(const QByteArray& bytes) {
  // An editor that saves as UTF-8 may put the byte order mark first; the
  // platform then reads the file as UTF-8, and so does the store.
  static constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");
  qsizetype start = 0;
  if (bytes.startsWith(kUtf8Mark)) {
    utf8_ = true;
    start = kUtf8Mark.size();
  }
  lines_.reserve(static_cast<std::size_t>(bytes.count('\n') + bytes.count('\r')) + 1);
  static const QByteArray kCrLf("\r\n");
  static const QByteArray kLf("\n");
  static const QByteArray kCr("\r");
  QByteArray loneCarriageReturn;
  while (start < bytes.size()) {
    // A line ends at CR LF, LF or a CR on its own, as the platform's reader
    // ends it.
    qsizetype end = start;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    QByteArray content = bytes.mid(start, end - start);
    QByteArray terminator;
    if (end < bytes.size()) {
      if (bytes[end] == '\n') {
        terminator = kLf;
      } else if (end + 1 < bytes.size() && bytes[end + 1] == '\n') {
        terminator = kCrLf;
      } else {
        terminator = kCr;
      }
    }
    start = end + terminator.size();
    // Lines the store adds end as the file's lines do; a lone CR only where
    // the file knows no other line break.
    if (newline_.isEmpty() && (terminator == kCrLf || terminator == kLf)) newline_ = terminator;
    if (loneCarriageReturn.isEmpty() && terminator == kCr) loneCarriageReturn = kCr;
    lines_.push_back(Read(std::move(content), std::move(terminator)));
  }
  if (newline_.isEmpty()) newline_ = loneCarriageReturn;
  // New files get the workstation's line break.
  if (newline_.isEmpty()) newline_ = kCrLf;
}

QString Document::decode(const QByteArray& bytes) const {
  return utf8_ ? QString::fromUtf8(bytes) : gbk::Decode(bytes);
}

QByteArray Document::encode(const QString& text) const { return utf8_ ? text.toUtf8() : gbk::Encode(text); }

QString Document::roundTrip(const QString& text) const { return decode(encode(text)); }

std::optional<QString> Document::rawValue(const QString& section, const QString& key) const {
  const QStringView wantedSection = TrimBlanks(section);
  const QStringView wantedKey = TrimBlanks(key);
  if (wantedSection.isEmpty() || wantedKey.isEmpty()) return std::nullopt;
  bool inSection = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      // Only the first section of a name counts; the next header ends it.
      if (inSection) return std::nullopt;
      inSection = SameName(line.name(), wantedSection);
    } else if (inSection && line.kind == Kind::Key && SameName(line.name(), wantedKey)) {
      return line.text.mid(line.valueFrom);
    }
  }
  return std::nullopt;
}

void Document::setValue(const QString& section, const QString& key, const QString& value) {
  const QString wantedSection = TrimBlanks(section).toString();
  const QString wantedKey = TrimBlanks(key).toString();
  if (wantedSection.isEmpty() || HasLineBreakOrNul(wantedSection) || wantedSection.contains(u']')) {
    throw std::invalid_argument("config: unusable section name");
  }
  if (wantedKey.isEmpty() || HasLineBreakOrNul(wantedKey) || wantedKey.contains(u'=') || wantedKey.front() == u'[' ||
      wantedKey.front() == u';') {
    throw std::invalid_argument("config: unusable key name");
  }
  if (HasLineBreakOrNul(value)) throw std::invalid_argument("config: line break in a value");

  const QByteArray encodedValue = encode(value);
  // The first section of the name is the one read and written; a later copy
  // (settings pasted in again further down) stays as it is.
  std::optional<std::size_t> header;
  std::size_t insertAfter = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::Section) {
      if (header) break;
      if (SameName(line.name(), wantedSection)) header = insertAfter = i;
      continue;
    }
    if (!header) continue;
    if (line.kind == Kind::Key && SameName(line.name(), wantedKey)) {
      line = Read(line.content.left(line.equalsByte + 1) + encodedValue, line.terminator);
      return;
    }
    // New keys go after the section's last entry, not after the blank lines
    // that separate it from the next section.
    if (line.kind != Kind::Blank) insertAfter = i;
  }
  Line entry = Read(encode(wantedKey) + '=' + encodedValue, newline_);
  if (header) {
    Line& previous = lines_[insertAfter];
    if (previous.terminator.isEmpty()) previous.terminator = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), std::move(entry));
    return;
  }
  if (!lines_.empty() && lines_.back().terminator.isEmpty()) lines_.back().terminator = newline_;
  lines_.push_back(Read('[' + encode(wantedSection) + ']', newline_));
  lines_.push_back(std::move(entry));
}

QByteArray Document::bytes() const {
  QByteArray out;
  if (utf8_) out += "\xEF\xBB\xBF";
  for (const Line& line : lines_) {
    out += line.content;
    out += line.terminator;
  }
  return out;
}

}  // namespace desk::ini
