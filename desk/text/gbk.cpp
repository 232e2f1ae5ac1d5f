#include "desk/text/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace desk::gbk {

namespace {
constexpr auto kCodePage = "GBK";
}  // namespace

// Opening an ICU converter costs far more than a line of text; stateless
// converters can be kept and reused, one per thread.
QString Decode(const QByteArray& bytes) {
  thread_local QStringDecoder decoder(kCodePage, QStringConverter::Flag::Stateless);
  // A stateless decoder silently drops a lead byte left without its second
  // byte at the very end; one more plain byte makes it a U+FFFD like any
  // other broken pair, so a text reads the same whether or not something
  // follows it.
  QString text = decoder.decode(bytes + '\n');
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}

QByteArray Encode(const QString& text) {
  thread_local QStringEncoder encoder(kCodePage, QStringConverter::Flag::Stateless);
  return encoder.encode(text);
}

}  // namespace desk::gbk
