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

QString TrimBlanks(const QString& text) { return ascii::Trimmed(text, IsBlank); }

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  QString name;   // section or key name, trimmed
  QString value;  // a key's raw text after '='
  qsizetype equalsByte = -1;
};

// Structure is found on the bytes only for '=' and the line break, which
// can never be the second byte of a GBK character; '[' and ']' can (0x5B,
// 0x5D), so section headers are recognised on the decoded text. The line is
// decoded once: the first '=' byte is also the first '=' of the text.
ParsedLine ParseLine(const QByteArray& content) {
  ParsedLine parsed;
  const QString decoded = gbk::Decode(content);
  const QString text = TrimBlanks(decoded);
  if (text.isEmpty()) {
    parsed.kind = LineKind::Blank;
    return parsed;
  }
  if (text.front() == u';') {
    parsed.kind = LineKind::Comment;
    return parsed;
  }
  if (text.front() == u'[') {
    const qsizetype close = text.indexOf(u']');
    if (close > 0) {
      parsed.kind = LineKind::Section;
      parsed.name = TrimBlanks(text.mid(1, close - 1));
      return parsed;
    }
  }
  const qsizetype equals = content.indexOf('=');
  if (equals >= 0) {
    const qsizetype equalsChar = decoded.indexOf(u'=');
    parsed.kind = LineKind::Key;
    parsed.name = TrimBlanks(decoded.left(equalsChar));
    parsed.value = decoded.mid(equalsChar + 1);
    parsed.equalsByte = equals;
  }
  return parsed;
}

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool HasLineBreakOrNul(const QString& text) {
  for (const QChar c : text) {
    if (c == u'\r' || c == u'\n' || c == u'\0') return true;
  }
  return false;
}

}  // namespace

QString CleanValue(const QString& raw) {
  QString value = TrimBlanks(raw);
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    value = value.mid(1, value.size() - 2);
  }
  if (value.size() > kMaxValueLength) {
    qsizetype cut = kMaxValueLength;
    // Never leave half of a surrogate pair behind.
    if (value[cut - 1].isHighSurrogate()) --cut;
    value.truncate(cut);
  }
  return value;
}

Document::Document(const QByteArray& bytes) {
  qsizetype start = 0;
  while (start < bytes.size()) {
    const qsizetype newline = bytes.indexOf('\n', start);
    Line line;
    if (newline < 0) {
      line.content = bytes.mid(start);
      start = bytes.size();
    } else {
      qsizetype end = newline;
      if (end > start && bytes[end - 1] == '\r') --end;
      line.content = bytes.mid(start, end - start);
      line.terminator = bytes.mid(end, newline + 1 - end);
      start = newline + 1;
    }
    if (newline_.isEmpty() && !line.terminator.isEmpty()) newline_ = line.terminator;
    lines_.push_back(std::move(line));
  }
  // New files get the workstation's line break.
  if (newline_.isEmpty()) newline_ = "\r\n";
}

std::optional<QString> Document::rawValue(const QString& section, const QString& key) const {
  const QString wantedSection = TrimBlanks(section);
  const QString wantedKey = TrimBlanks(key);
  if (wantedSection.isEmpty() || wantedKey.isEmpty()) return std::nullopt;
  bool inSection = false;
  for (const Line& line : lines_) {
    const ParsedLine parsed = ParseLine(line.content);
    if (parsed.kind == LineKind::Section) {
      inSection = SameName(parsed.name, wantedSection);
    } else if (inSection && parsed.kind == LineKind::Key && SameName(parsed.name, wantedKey)) {
      return parsed.value;
    }
  }
  return std::nullopt;
}

void Document::setValue(const QString& section, const QString& key, const QString& value) {
  const QString wantedSection = TrimBlanks(section);
  const QString wantedKey = TrimBlanks(key);
  if (wantedSection.isEmpty() || HasLineBreakOrNul(wantedSection) || wantedSection.contains(u']')) {
    throw std::invalid_argument("config: unusable section name");
  }
  if (wantedKey.isEmpty() || HasLineBreakOrNul(wantedKey) || wantedKey.contains(u'=') ||
      wantedKey.front() == u'[' || wantedKey.front() == u';') {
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
    const ParsedLine parsed = ParseLine(line.content);
    if (parsed.kind == LineKind::Section) {
      inSection = SameName(parsed.name, wantedSection);
      inFirstCopy = inSection && !sectionSeen;
      if (inFirstCopy) {
        sectionSeen = true;
        insertAfter = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (parsed.kind == LineKind::Key && SameName(parsed.name, wantedKey)) {
      line.content = line.content.left(parsed.equalsByte + 1) + encodedValue;
      return;
    }
    // New keys go after the section's last entry, not after the blank lines
    // that separate it from the next section.
    if (inFirstCopy && parsed.kind != LineKind::Blank) insertAfter = i;
  }
  Line entry{gbk::Encode(wantedKey) + '=' + encodedValue, newline_};
  if (sectionSeen) {
    Line& previous = lines_[insertAfter];
    if (previous.terminator.isEmpty()) previous.terminator = newline_;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAfter + 1), std::move(entry));
    return;
  }
  if (!lines_.empty() && lines_.back().terminator.isEmpty()) lines_.back().terminator = newline_;
  lines_.push_back(Line{'[' + gbk::Encode(wantedSection) + ']', newline_});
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
