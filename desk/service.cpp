// SPDX-License-Identifier: MIT
#include "desk/service.h"

#include "desk/text/ascii.h"
#include "desk/text/gbk.h"

namespace desk {

namespace {

bool KeptAsIs(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' || c == '_' || c == '@';
}

// Addresses, the digest, the serial number and the record text go out as the
// bytes config.ini holds (GBK, which is ASCII for everything but Chinese).
QByteArray AsStored(const QString& text) { return gbk::Encode(text); }

}  // namespace

QByteArray EncodeQueryValue(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    if (KeptAsIs(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      ascii::AppendPercentEscape(out, static_cast<unsigned char>(c));
    }
  }
  return out;
}

QByteArray BuildLoginRequest(const QString& checkLoginUrl, const QString& userName, const QString& passwordDigest,
                             const QString& serialNumber) {
  return AsStored(checkLoginUrl) + "?username=" + EncodeQueryValue(userName) + "&password=" + AsStored(passwordDigest) +
         "&sn=" + AsStored(serialNumber);
}

QByteArray BuildUploadRequest(const QString& attendanceUrl, const QString& company, const QString& userName,
                              const QString& passwordDigest, const QString& recordText, const QString& serialNumber) {
  return AsStored(attendanceUrl) + "?company=" + EncodeQueryValue(company) + "&username=" + EncodeQueryValue(userName) +
         "&password=" + AsStored(passwordDigest) + "&record=" + AsStored(recordText) + "&sn=" + AsStored(serialNumber);
}

bool ProbeSaysAvailable(const QString& body) { return body != QLatin1String("0"); }

LoginAnswer InterpretLoginReply(const std::optional<QByteArray>& body) {
  if (!body) return LoginAnswer::NetworkFailure;
  // The login check trims blanks and control characters; the upload does not.
  const QByteArray answer = ascii::TrimControls(*body);
  if (answer == "1") return LoginAnswer::Accepted;
  if (answer == "-1") return LoginAnswer::WrongCredentials;
  if (answer == "-2") return LoginAnswer::DeviceNotAccepted;
  return LoginAnswer::Unexpected;
}

UploadAnswer InterpretUploadReply(const QByteArray& body) {
  if (body == "1") return UploadAnswer::Stored;
  if (body == "-3") return UploadAnswer::Failure;
  return UploadAnswer::NotStored;
}

UploadAnswer InterpretUploadResult(const std::optional<QByteArray>& body) {
  return body ? InterpretUploadReply(*body) : UploadAnswer::Failure;
}

}  // namespace desk
