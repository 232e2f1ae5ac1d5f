// SPDX-License-Identifier: MIT
#include "desk/text/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace desk::gbk {

namespace {

constexpr auto kCodePage = "GBK";

// GBK keeps the bytes 0 to 127 as ASCII, and most of what passes through
// here (keys, addresses, digests, numbers) is nothing else.
bool IsAscii(const QByteArray& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool IsAscii(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

}  // namespace

// Opening an ICU converter costs far more than a line of text; stateless
// converters can be kept and reused, one per thread.
QString Decode(const QByteArray& bytes) {
  if (IsAscii(bytes)) return QString::fromLatin1(bytes);
  thread_local QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
  // A stateless decoder silently drops a lead byte left without its second
  // byte at the very end; one more plain byte makes it a U+FFFD like any
  // other broken pair, so a text reads the same whether or not something
  // follows it.
  thread_local QByteArray followed;
  followed.resize(0);
  followed.append(bytes).append('\n');
  QString text = decoder.decode(followed);
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

QByteArray Encode(const QString& text) {
  if (IsAscii(text)) return text.toLatin1();
  thread_local QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
  return encoder.encode(text);
}

}  // namespace desk::gbk
