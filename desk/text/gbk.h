// SPDX-License-Identifier: MIT
// The workstation's ANSI code page (936, GBK) in both directions: the bytes
// of config.ini, the values the service gets as they are stored, and the
// texts written on member cards.
#pragma once

#include <QByteArray>
#include <QString>

namespace desk::gbk {

// Bytes that are not GBK decode to U+FFFD, a lead byte cut off at the end
// included; characters GBK lacks encode as '?'.
QString Decode(const QByteArray& bytes);
QByteArray Encode(const QString& text);

}  // namespace desk::gbk
