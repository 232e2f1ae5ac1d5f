// SPDX-License-Identifier: MIT
// The service contract: the four ways the program meets the web service.
// Request building and reply interpretation are pure functions; the HTTP
// exchange itself is in http_client.h.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace desk {

// UTF-8 bytes; letters and * - . _ @ kept; blank to +; everything else,
// digits included, as %XX with upper-case hex digits.
QByteArray EncodeQueryValue(const QString& text);

// The request targets, exactly as they go on the wire. The digest, the serial
// number and the record text are inserted unencoded.
QByteArray BuildLoginRequest(const QString& checkLoginUrl, const QString& userName, const QString& passwordDigest,
                             const QString& serialNumber);
QByteArray BuildUploadRequest(const QString& attendanceUrl, const QString& company, const QString& userName,
                              const QString& passwordDigest, const QString& recordText, const QString& serialNumber);

// Start-up probe: false (service unavailable) for exactly "0".
bool ProbeSaysAvailable(const QString& body);

enum class LoginAnswer { Accepted, WrongCredentials, DeviceNotAccepted, Unexpected, NetworkFailure };
// nullopt body: the request failed. The body is trimmed before it is read.
LoginAnswer InterpretLoginReply(const std::optional<QByteArray>& body);

enum class UploadAnswer { Stored, Failure, NotStored };
// Exactly "1": stored; exactly "-3" (also what a failed request gives): failure.
UploadAnswer InterpretUploadReply(const QByteArray& body);
// nullopt body: the request failed, which ends the pass like "-3".
UploadAnswer InterpretUploadResult(const std::optional<QByteArray>& body);

}  // namespace desk
