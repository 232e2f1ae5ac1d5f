// The client is written on QTcpSocket/QSslSocket instead of
// QNetworkAccessManager because QNetworkRequest carries a QUrl, and QUrl
// rewrites queries ('|' becomes %7C, %41 becomes 'A', a stray '%' turns every
// escape into %25XX). The service receives the record text "15|2014|3|7|..."
// and the encoded names exactly as built, so the request line is written here
// from the bytes themselves.
#include "desk/http_client.h"

#include "desk/http_response.h"
#include "desk/text/gbk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace desk {

namespace {

constexpr auto kDefaultUserAgent = "memberdesk/1.0";

struct Endpoint {
  bool tls = false;
  QString host;
  quint16 port = 0;
  QByteArray hostHeader;
  QByteArray target;  // path and query as they go on the wire
  QByteArray path;    // the target without its query, for cookie matching

  bool sameServer(const Endpoint& other) const {
    return tls == other.tls && port == other.port && host.compare(other.host, Qt::CaseInsensitive) == 0;
  }
};

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool IsIpv6Char(char c) {
  return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
         c == '.';
}

// Bytes that would break the request line are the only ones escaped.
QByteArray WireTarget(const QByteArray& raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(raw.size());
  for (const char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<Endpoint> ParseUrl(const QByteArray& url) {
  Endpoint endpoint;
  const qsizetype schemeEnd = url.indexOf("://");
  if (schemeEnd <= 0) return std::nullopt;
  const QByteArray scheme = url.left(schemeEnd).toLower();
  if (scheme == "https") {
    endpoint.tls = true;
  } else if (scheme != "http") {
    return std::nullopt;
  }
  const qsizetype authorityStart = schemeEnd + 3;
  qsizetype authorityEnd = authorityStart;
  while (authorityEnd < url.size() && url[authorityEnd] != '/' && url[authorityEnd] != '?' &&
         url[authorityEnd] != '#') {
    ++authorityEnd;
  }
  const QByteArray authority = url.mid(authorityStart, authorityEnd - authorityStart);
  if (authority.isEmpty()) return std::nullopt;

  QByteArray host;
  QByteArray portText;
  bool hasPort = false;
  if (authority.startsWith('[')) {
    const qsizetype close = authority.indexOf(']');
    if (close < 2) return std::nullopt;
    host = authority.mid(1, close - 1);
    for (const char c : host) {
      if (!IsIpv6Char(c)) return std::nullopt;
    }
    const QByteArray rest = authority.mid(close + 1);
    if (!rest.isEmpty()) {
      if (!rest.startsWith(':')) return std::nullopt;
      hasPort = true;
      portText = rest.mid(1);
    }
  } else {
    const qsizetype colon = authority.indexOf(':');
    host = colon < 0 ? authority : authority.left(colon);
    if (colon >= 0) {
      hasPort = true;
      portText = authority.mid(colon + 1);
    }
    if (host.isEmpty()) return std::nullopt;
    for (const char c : host) {
      if (!IsHostChar(c)) return std::nullopt;  // also refuses user@host
    }
  }
  const quint16 defaultPort = endpoint.tls ? 443 : 80;
  endpoint.port = defaultPort;
  if (hasPort && !portText.isEmpty()) {
    if (portText.size() > 5) return std::nullopt;
    int port = 0;
    for (const char c : portText) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    endpoint.port = static_cast<quint16>(port);
  }
  endpoint.host = QString::fromLatin1(host);
  endpoint.hostHeader = authority.startsWith('[') ? '[' + host + ']' : host;
  if (endpoint.port != defaultPort) endpoint.hostHeader += ':' + QByteArray::number(endpoint.port);

  QByteArray rest = url.mid(authorityEnd);
  const qsizetype fragment = rest.indexOf('#');
  if (fragment >= 0) rest.truncate(fragment);
  if (rest.isEmpty() || rest.startsWith('?')) rest.prepend('/');
  endpoint.target = WireTarget(rest);
  const qsizetype query = endpoint.target.indexOf('?');
  endpoint.path = query < 0 ? endpoint.target : endpoint.target.left(query);
  return endpoint;
}

QByteArray HeaderValue(QByteArray value) {
  value.replace('\r', ' ');
  value.replace('\n', ' ');
  return value;
}

class SocketHttpClient final : public HttpClient {
 public:
  explicit SocketHttpClient(HttpClientOptions options)
      : options_(std::move(options)), alive_(std::make_shared<bool>(true)) {
    if (options_.keepCookies) cookies_ = std::make_unique<QNetworkCookieJar>();
  }

  ~SocketHttpClient() override {
    *alive_ = false;
    if (activeLoop_ != nullptr) activeLoop_->quit();
  }

  SocketHttpClient(const SocketHttpClient&) = delete;
  SocketHttpClient& operator=(const SocketHttpClient&) = delete;

  std::optional<QByteArray> get(const QByteArray& url) override {
    if (busy_ || QCoreApplication::instance() == nullptr) return std::nullopt;
    const std::optional<Endpoint> endpoint = ParseUrl(url);
    if (!endpoint) return std::nullopt;
    if (endpoint->tls && !QSslSocket::supportsSsl()) return std::nullopt;

    const std::shared_ptr<bool> alive = alive_;
    busy_ = true;
    const QDeadlineTimer deadline(std::max(options_.timeoutMs, 1));
    const QByteArray request = buildRequest(*endpoint);
    http::Response response;
    Outcome outcome = exchange(*endpoint, request, deadline, response);
    // A kept connection that the server had already closed fails before any
    // answer; a GET may be sent again, once, on a fresh connection.
    if (outcome == Outcome::StaleConnection && *alive) {
      outcome = exchange(*endpoint, request, deadline, response);
    }
    if (!*alive) return std::nullopt;  // destroyed while waiting: touch nothing
    busy_ = false;
    if (outcome != Outcome::Done) return std::nullopt;
    storeCookies(*endpoint, response);
    if (response.status < 200 || response.status > 299) return std::nullopt;
    return response.body;
  }

 private:
  enum class Outcome { Done, Failed, StaleConnection };

  static QUrl cookieUrl(const Endpoint& endpoint) {
    QUrl url;
    url.setScheme(endpoint.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(endpoint.host);
    url.setPort(endpoint.port);
    url.setPath(QUrl::fromPercentEncoding(endpoint.path));
    return url;
  }

  QByteArray buildRequest(const Endpoint& endpoint) const {
    QByteArray request = "GET " + endpoint.target + " HTTP/1.1\r\nHost: " + endpoint.hostHeader + "\r\n";
    request += "User-Agent: " +
               HeaderValue(options_.userAgent.isEmpty() ? QByteArray(kDefaultUserAgent) : options_.userAgent) +
               "\r\n";
    if (!options_.accept.isEmpty()) request += "Accept: " + HeaderValue(options_.accept) + "\r\n";
    if (cookies_) {
      QByteArray cookieLine;
      for (const QNetworkCookie& cookie : cookies_->cookiesForUrl(cookieUrl(endpoint))) {
        if (!cookieLine.isEmpty()) cookieLine += "; ";
        cookieLine += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
      }
      if (!cookieLine.isEmpty()) request += "Cookie: " + HeaderValue(cookieLine) + "\r\n";
    }
    request += "Connection: keep-alive\r\n\r\n";
    return request;
  }

  void storeCookies(const Endpoint& endpoint, const http::Response& response) {
    if (!cookies_ || response.setCookies.isEmpty()) return;
    QList<QNetworkCookie> received;
    for (const QByteArray& header : response.setCookies) received += QNetworkCookie::parseCookies(header);
    cookies_->setCookiesFromUrl(received, cookieUrl(endpoint));
  }

  void dropConnection() {
    if (socket_) {
      socket_->disconnect();
      socket_->abort();
      socket_.release()->deleteLater();
    }
    connectedTo_.reset();
  }

  Outcome exchange(const Endpoint& endpoint, const QByteArray& request, const QDeadlineTimer& deadline,
                   http::Response& response) {
    const bool reused = socket_ && connectedTo_ && connectedTo_->sameServer(endpoint) &&
                        socket_->state() == QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0;
    if (!reused) {
      dropConnection();
      if (endpoint.tls) {
        auto tlsSocket = std::make_unique<QSslSocket>();
        if (!options_.extraCaCertificatesPem.isEmpty()) {
          QSslConfiguration configuration = tlsSocket->sslConfiguration();
          configuration.addCaCertificates(QSslCertificate::fromData(options_.extraCaCertificatesPem));
          tlsSocket->setSslConfiguration(configuration);
        }
        socket_ = std::move(tlsSocket);
      } else {
        socket_ = std::make_unique<QTcpSocket>();
      }
      socket_->setProxy(QNetworkProxy::NoProxy);
    }
    QAbstractSocket* socket = socket_.get();

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    http::ResponseParser parser;
    bool failed = false;
    bool timedOut = false;

    const auto send = [&] {
      if (socket->write(request) != request.size()) {
        failed = true;
        loop.quit();
      }
    };
    const auto readAvailable = [&] {
      if (parser.feed(socket->readAll()) != http::ResponseParser::State::NeedMore) loop.quit();
    };
    const auto closed = [&] {
      readAvailable();
      parser.finish();
      loop.quit();
    };
    QObject::connect(socket, &QIODevice::readyRead, &loop, readAvailable);
    QObject::connect(socket, &QAbstractSocket::disconnected, &loop, closed);
    QObject::connect(socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
      if (error == QAbstractSocket::RemoteHostClosedError) {
        closed();
      } else {
        failed = true;
        loop.quit();
      }
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });

    if (reused) {
      send();
    } else if (endpoint.tls) {
      auto* tlsSocket = static_cast<QSslSocket*>(socket);
      QObject::connect(tlsSocket, &QSslSocket::encrypted, &loop, send);
      tlsSocket->connectToHostEncrypted(endpoint.host, endpoint.port);
    } else {
      QObject::connect(socket, &QAbstractSocket::connected, &loop, send);
      socket->connectToHost(endpoint.host, endpoint.port);
    }

    if (!failed && parser.state() == http::ResponseParser::State::NeedMore) {
      const std::shared_ptr<bool> alive = alive_;
      timer.start(static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, std::max(options_.timeoutMs, 1))));
      activeLoop_ = &loop;
      loop.exec();
      if (!*alive) return Outcome::Failed;
      activeLoop_ = nullptr;
    }

    if (parser.state() == http::ResponseParser::State::Complete) {
      response = parser.response();
      if (!response.keepAlive || parser.hasTrailingBytes()) {
        dropConnection();
      } else {
        connectedTo_ = endpoint;
      }
      return Outcome::Done;
    }
    const bool stale = reused && !timedOut && !parser.anyBytes() && !deadline.hasExpired();
    dropConnection();
    return stale ? Outcome::StaleConnection : Outcome::Failed;
  }

  HttpClientOptions options_;
  std::unique_ptr<QNetworkCookieJar> cookies_;
  std::unique_ptr<QAbstractSocket> socket_;
  std::optional<Endpoint> connectedTo_;
  std::shared_ptr<bool> alive_;
  QEventLoop* activeLoop_ = nullptr;
  bool busy_ = false;
};

}  // namespace

HttpClientOptions AttendanceClientOptions() {
  HttpClientOptions options;
  options.accept = "text/html, */*";
  options.userAgent = "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; .NET CLR 2.0.50727)";
  options.keepCookies = true;
  return options;
}

std::unique_ptr<HttpClient> MakeHttpClient(const HttpClientOptions& options) {
  return std::make_unique<SocketHttpClient>(options);
}

QString HttpGetText(const QString& url, int timeoutMs) {
  if (url.isEmpty()) return QStringLiteral("0");
  HttpClientOptions options;
  options.timeoutMs = timeoutMs;
  const std::optional<QByteArray> body = MakeHttpClient(options)->get(gbk::Encode(url));
  return body ? gbk::Decode(*body) : QStringLiteral("0");
}

}  // namespace desk
