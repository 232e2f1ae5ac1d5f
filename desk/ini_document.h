// The private-profile text of config.ini, held as its original lines so that
// a write changes only the one line it must (or adds one) and leaves every
// other byte of the file as it was. Each line is read (decoded, its kind and
// name found) once, when the text is taken or the line changes. Pure: no
// file access here.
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

  // The raw text after '=' of the first matching key, or nullopt when the
  // section or the key is missing. Section and key match without regard to
  // case; lines before the first section header belong to no section.
  std::optional<QString> rawValue(const QString& section, const QString& key) const;

  // Replaces the value of the matching key in place (the line keeps
  // everything up to and including its '='), or appends "key=value" at the
  // end of the section, or appends the section at the end of the text.
  // Throws std::invalid_argument for a name or value that would change the
  // file's structure (line breaks, a key with '=', an empty name, ...).
  void setValue(const QString& section, const QString& key, const QString& value);

  QByteArray bytes() const;

 private:
  enum class Kind { Blank, Comment, Section, Key, Other };

  struct Line {
    QByteArray content;     // without the line break
    QByteArray terminator;  // "\r\n", "\n" or empty for a last line without one
    Kind kind = Kind::Other;
    QString text;            // the content decoded
    qsizetype nameFrom = 0;  // a section's or key's name in `text`, trimmed
    qsizetype nameSize = 0;
    qsizetype valueFrom = 0;    // a key's raw value: `text` from here on
    qsizetype equalsByte = -1;  // a key's '=' in `content`

    QStringView name() const { return QStringView(text).mid(nameFrom, nameSize); }
  };

  static Line Read(QByteArray content, QByteArray terminator);

  std::vector<Line> lines_;
  QByteArray newline_;
};

}  // namespace desk::ini
