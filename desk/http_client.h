// SPDX-License-Identifier: MIT
// Blocking HTTP GET that keeps the application's event loop running while it
// waits (windows repaint and take input). Every request has a finite
// whole-request time-out that counts as a failure.
//
// Re-entrancy: the wait runs a nested QEventLoop, which delivers every event
// of the thread (clicks, timers, socket signals). A handler that runs during
// the wait can start another action; callers disable the buttons that start
// a request for as long as it runs. A second get() on the same client while
// one is waiting fails at once (nullopt) instead of sharing the connection,
// and a client destroyed while it waits ends the wait with a failure.
//
// Proxies come from the environment, as everywhere on Linux: http_proxy for
// http:// addresses, https_proxy (or HTTPS_PROXY) for https://, all_proxy as
// the fallback, no_proxy (or NO_PROXY) for the hosts to reach directly, and
// the proxy's user name and password in the proxy address
// (http://user:password@proxy:3128). The proxy's authentication scheme is
// whichever it asks for (Basic, Digest, NTLM, ...). A proxy that asks for a
// login the address does not carry, or refuses it, gets the one the operator
// gave in this session, and the operator is asked where the client's options
// say so (desk/proxy_login.h).
//
// Each request goes to the log: its target (without passwords), the answer's
// status and how long it took.
//
// A QCoreApplication (or QApplication) must exist; get() is for its thread.
#pragma once

#include <QByteArray>
#include <QString>

class QObject;

#include <memory>
#include <optional>

namespace desk {

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The body, or nullopt for any failure (connection, HTTP status other than
  // 2xx, time-out, unusable address, an answer too large to hold). The part
  // of `url` after the host (path and query, without a '#' fragment) goes on
  // the wire byte for byte as the request target; only bytes that cannot
  // stand in a request line (controls, blank, DEL, non-ASCII) are sent as
  // %XX. Supports http:// and https:// (certificates verified against the
  // system's authorities). Redirects are not followed (a failure).
  virtual std::optional<QByteArray> get(const QByteArray& url) = 0;
};

// How long a request may take, start to end, unless the options say otherwise.
inline constexpr int kDefaultTimeoutMs = 30000;

struct HttpClientOptions {
  QByteArray userAgent;  // empty: the library's default ("memberdesk/1.0")
  QByteArray accept;     // empty: none sent
  bool keepCookies = false;
  // The whole request (connecting, sending, the complete answer) must finish
  // within this many milliseconds, or it fails.
  int timeoutMs = kDefaultTimeoutMs;
  // PEM certificates trusted in addition to the system's authorities (a
  // private service's own authority; tests).
  QByteArray extraCaCertificatesPem;
  // A proxy that wants a login nobody has given yet: ask the operator, in a
  // question owned by this window. Null: do not ask.
  QObject* proxyLoginOwner = nullptr;
};

// The attendance dialog's client: Accept "text/html, */*", the MSIE 8.0
// user agent, cookies kept between its requests.
HttpClientOptions AttendanceClientOptions();

// A client that keeps its connections alive between requests and, with
// keepCookies, its own cookie jar for its lifetime.
std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientOptions& options = {});

// The start-up probe's GET: the body as text, or "0" for any failure
// (including an empty or unusable address). A new client per call; a proxy's
// login is asked of the operator when `proxyLoginOwner` is given.
QString HttpGetText(const QString& url, int timeoutMs = kDefaultTimeoutMs, QObject* proxyLoginOwner = nullptr);

// A request target as the log shows it: the value of every query parameter
// whose name holds "password" or "pwd" (any case) as "***", and a user name
// and password in the address left out.
QByteArray LoggedTarget(const QByteArray& url);

}  // namespace desk
