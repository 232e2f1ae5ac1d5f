// SPDX-License-Identifier: MIT
// The private-profile text of config.ini, held as its original lines so that
// a write changes only the one line it must (or adds one) and leaves every
// other byte of the file as it was. Each line is read (decoded, its kind and
// name found) once, when the text is taken or the line changes. Pure: no
// file access here.
//
// It reads as the platform's private-profile reader does where a hand-edited
// file differs from what the program writes: a line ends at CR LF, LF or a
// lone CR; a section that appears twice is the first copy only (later copies
// are kept but neither read nor written); a file that starts with the UTF-8
// byte order mark is UTF-8 text and stays so, any other file is GBK.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace desk::ini {

// The longest value a read returns, in characters.
inline constexpr int kMaxValueLength = 2047;

// What a reader sees of a raw value: blanks around it dropped, one pair of
// enclosing single or double quotes removed, cut at kMaxValueLength.
QString CleanValue(const QString& raw);

class Document {
 public:
  explicit Document(const QByteArray& bytes = {});

  // The raw text after '=' of the first matching key in the first section of
  // that name, or nullopt when the section or the key is missing. Section and
  // key match without regard to case; lines before the first section header
  // belong to no section.
  std::optional<QString> rawValue(const QString& section, const QString& key) const;

  // Replaces the value of the matching key of the first section of that name
  // in place (the line keeps everything up to and including its '='), or
  // appends "key=value" at the end of that section, or appends the section
  // at the end of the text. The value is written in the text's own encoding.
  // Throws std::invalid_argument for a name or value that would change the
  // file's structure (line breaks, a key with '=', an empty name, ...).
  void setValue(const QString& section, const QString& key, const QString& value);

  // The whole text, the byte order mark of a UTF-8 file included.
  QByteArray bytes() const;

  // Whether the text is UTF-8 (it began with the byte order mark).
  bool isUtf8() const { return utf8_; }
  // `text` as this document writes it and reads it back: what a value
  // becomes in a GBK file (characters GBK lacks turn into '?').
  QString roundTrip(const QString& text) const;

 private:
  enum class Kind { Blank, Comment, Section, Key, Other };

  struct Line {
    QByteArray content;     // without the line break
    QByteArray terminator;  // "\r\n", "\n", "\r" or empty for a last line without one
    Kind kind = Kind::Other;
    QString text;            // the content decoded
    qsizetype nameFrom = 0;  // a section's or key's name in `text`, trimmed
    qsizetype nameSize = 0;
    qsizetype valueFrom = 0;    // a key's raw value: `text` from here on
    qsizetype equalsByte = -1;  // a key's '=' in `content`

    QStringView name() const { return QStringView(text).mid(nameFrom, nameSize); }
  };

  Line Read(QByteArray content, QByteArray terminator) const;
  QString decode(const QByteArray& bytes) const;
  QByteArray encode(const QString& text) const;

  std::vector<Line> lines_;
  QByteArray newline_;
  bool utf8_ = false;
};

}  // namespace desk::ini
