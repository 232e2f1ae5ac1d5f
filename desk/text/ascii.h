// SPDX-License-Identifier: MIT
// Small rules on ASCII that the store, the service contract and card reading
// share: percent escapes and trimming.
#pragma once

#include <QByteArray>
#include <QString>

namespace desk::ascii {

// "%" and the byte as two upper-case hexadecimal digits.
inline void AppendPercentEscape(QByteArray& out, unsigned char byte) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  out += '%';
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// Blanks and control characters: every code up to 32.
inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 0x20; }
inline bool IsBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

// `text` without the leading and trailing characters for which `drop` holds.
template <typename Text, typename Predicate>
Text Trimmed(const Text& text, Predicate drop) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && drop(text[begin])) ++begin;
  while (end > begin && drop(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// Without blanks and control characters at either end (QString or QByteArray).
template <typename Text>
Text TrimControls(const Text& text) {
  return Trimmed(text, [](auto c) { return IsBlankOrControl(c); });
}

}  // namespace desk::ascii
