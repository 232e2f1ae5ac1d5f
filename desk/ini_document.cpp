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

// Structure is found on the bytes only for '=' and the line break, which
// can never be the second byte of a GBK character; '[' and ']' can (0x5B,
// 0x5D), so section headers are recognised on the decoded text. The line is
// decoded once: the first '=' byte is also the first '=' of the text.
Document::Line Document::Read(QByteArray content, QByteArray terminator) {
  Line line;
  line.content = std::move(content);
  line.terminator = std::move(terminator);
  line.text = gbk::Decode(line.content);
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
  lines_.reserve(static_cast<std::size_t>(bytes.count('\n')) + 1);
  qsizetype start = 0;
  while (start < bytes.size()) {
    const qsizetype newline = bytes.indexOf('\n', start);
    QByteArray content;
    QByteArray terminator;
    if (newline < 0) {
      content = bytes.mid(start);
      start = bytes.size();
    } else {
      static const QByteArray kCrLf("\r\n");
      static const QByteArray kLf("\n");
      qsizetype end = newline;
      if (end > start && bytes[end - 1] == '\r') --end;
      content = bytes.mid(start, end - start);
      terminator = end < newline ? kCrLf : kLf;
      start = newline + 1;
    }
    if (newline_.isEmpty() && !terminator.isEmpty()) newline_ = terminator;
    lines_.push_back(Read(std::move(content), std::move(terminator)));
  }
  // New files get the workstation's line break.
  if (newline_.isEmpty()) newline_ = "\r\n";
}

std::optional<QString> Document::rawValue(const QString& section, const QString& key) const {
  const QStringView wantedSection = TrimBlanks(section);
  const QStringView wantedKey = TrimBlanks(key);
  if (wantedSection.isEmpty() || wantedKey.isEmpty()) return std::nullopt;
  bool inSection = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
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

  const QByteArray encodedValue = gbk::Encode(value);
  bool inSection = false;
  bool sectionSeen = false;
  bool inFirstCopy = false;  // only the first copy of a section that appears twice grows
  std::size_t insertAfter = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::Section) {
      inSection = SameName(line.name(), wantedSection);
      inFirstCopy = inSection && !sectionSeen;
      if (inFirstCopy) {
        sectionSeen = true;
        insertAfter = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (line.kind == Kind::Key && SameName(line.name(), wantedKey)) {
      line = Read(line.content.left(line.equalsByte + 1) + encodedValue, line.terminator);
      return;
    }
    // New keys go after the section's last entry, not after the blank lines
    // that separate it from the next section.
    if (inFirstCopy && line.kind != Kind::Blank) insertAfter = i;
  }
  Line entry = Read(gbk::Encode(wantedKey) + '=' + encodedValue, newline_);
  if (sectionSeen) {
    Line& previous = lines_[insertAfter];
    if (previous.terminator.isEmpty()) previous.terminator = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), std::move(entry));
    return;
  }
  if (!lines_.empty() && lines_.back().terminator.isEmpty()) lines_.back().terminator = newline_;
  lines_.push_back(Read('[' + gbk::Encode(wantedSection) + ']', newline_));
  lines_.push_back(std::move(entry));
}

QByteArray Document::bytes() const {
  QByteArray out;
  for (const Line& line : lines_) {
    out += line.content;
    out += line.terminator;
  }
  return out;
}

}  // namespace desk::ini
