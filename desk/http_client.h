// Blocking HTTP GET that keeps the application's event loop running while it
// waits (windows repaint and take input). Every request has a finite transfer
// time-out that counts as a failure.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace desk {

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The body, or nullopt for any failure (connection, HTTP error status,
  // time-out, unusable address). `target` goes on the wire byte for byte.
  virtual std::optional<QByteArray> get(const QByteArray& url) = 0;
};

struct HttpClientOptions {
  QByteArray userAgent;  // empty: the library's default
  QByteArray accept;     // empty: none sent
  bool keepCookies = false;
  int timeoutMs = 30000;
};

// The attendance dialog's client: Accept "text/html, */*", the MSIE 8.0
// user agent, cookies kept between its requests.
HttpClientOptions AttendanceClientOptions();

std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientOptions& options = {});

// The start-up probe's GET: the body as text, or "0" for any failure.
QString HttpGetText(const QString& url, int timeoutMs = 30000);

}  // namespace desk
