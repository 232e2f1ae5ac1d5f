#include "service.h"

#include "ini_document.h"

namespace desk {

namespace {

bool KeptAsIs(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*' || c == '-' || c == '.' ||
         c == '_' || c == '@';
}

// Addresses, the digest, the serial number and the record text go out as the
// bytes config.ini holds (GBK, which is ASCII for everything but Chinese).
QByteArray AsStored(const QString& text) { return ini::EncodeLocal(text); }

// Trimming as the login check does it: blanks and control characters.
QByteArray TrimControl(const QByteArray& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

QByteArray EncodeQueryValue(const QString& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  out.reserve(utf8.size() * 3);
  for (const char c : utf8) {
    if (KeptAsIs(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

QByteArray BuildLoginRequest(const QString& checkLoginUrl, const QString& userName,
                             const QString& passwordDigest, const QString& serialNumber) {
  return AsStored(checkLoginUrl) + "?username=" + EncodeQueryValue(userName) +
         "&password=" + AsStored(passwordDigest) + "&sn=" + AsStored(serialNumber);
}

QByteArray BuildUploadRequest(const QString& attendanceUrl, const QString& company,
                              const QString& userName, const QString& passwordDigest,
                              const QString& recordText, const QString& serialNumber) {
  return AsStored(attendanceUrl) + "?company=" + EncodeQueryValue(company) +
         "&username=" + EncodeQueryValue(userName) + "&password=" + AsStored(passwordDigest) +
         "&record=" + AsStored(recordText) + "&sn=" + AsStored(serialNumber);
}

bool ProbeSaysAvailable(const QString& body) { return body != QLatin1String("0"); }

LoginAnswer InterpretLoginReply(const std::optional<QByteArray>& body) {
  if (!body) return LoginAnswer::NetworkFailure;
  const QByteArray answer = TrimControl(*body);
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
