// SPDX-License-Identifier: MIT
#include "proxy_stand_in.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

namespace {

// A client that sends more than this without the blank line that ends a head is aborted.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// Copies bytes one way, from `from` to `to`, on each readyRead. When `from` disconnects, what is
// left is flushed and `to` is closed. Both connections use `to` as context, so they end when `to`
// is destroyed.
void Relay(QTcpSocket* from, QTcpSocket* to) {
  const auto pass = [from, to] {
    if (from->isOpen() && to->state() == QAbstractSocket::ConnectedState) to->write(from->readAll());
  };
  QObject::connect(from, &QTcpSocket::readyRead, to, pass);
  QObject::connect(from, &QTcpSocket::disconnected, to, [pass, to] {
    pass();
    to->disconnectFromHost();
  });
}

// "host:port" of an authority, the port defaulting to `defaultPort`.
bool SplitAuthority(const QByteArray& authority, QString& host, quint16& port, quint16 defaultPort) {
  // The split is at the last colon, so "example.test" gets the default port, "h:abc" fails in
  // toUShort, and ":80" fails because the host is empty.
  const qsizetype colon = authority.lastIndexOf(':');
  host = QString::fromLatin1(colon < 0 ? authority : authority.left(colon));
  bool ok = true;
  port = colon < 0 ? defaultPort : authority.mid(colon + 1).toUShort(&ok);
  return ok && !host.isEmpty();
}

}  // namespace

ProxyStandIn::ProxyStandIn() : server_(new QTcpServer(this)) {
  // Port 0 picks a free loopback port, which address() reports.
  server_->listen(QHostAddress::LocalHost, 0);
  connect(server_, &QTcpServer::newConnection, this, &ProxyStandIn::accept);
}

ProxyStandIn::~ProxyStandIn() = default;

bool ProxyStandIn::listening() const { return server_->isListening(); }

QString ProxyStandIn::address(const QString& user, const QString& password) const {
  const QString credentials = user.isEmpty() ? QString() : user + u':' + password + u'@';
  return QStringLiteral("http://") + credentials + QStringLiteral("127.0.0.1:") +
         QString::number(server_->serverPort());
}

void ProxyStandIn::requireCredentials(const QByteArray& user, const QByteArray& password) {
  // For example, ("u", "p") gives "Basic dTpw".
  expectedAuthorization_ = "Basic " + (user + ':' + password).toBase64();
}

// Keys are lowercased, and forward() lowercases before looking up, so names match regardless of
// case.
void ProxyStandIn::addHost(const QString& name, const QString& address) { hosts_.insert(name.toLower(), address); }

void ProxyStandIn::accept() {
  while (QTcpSocket* client = server_->nextPendingConnection()) {
    client->setParent(this);
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    connect(client, &QTcpSocket::readyRead, this, [this, client] { readHead(client); });
  }
}

void ProxyStandIn::readHead(QTcpSocket* client) {
  // Once forwarding has begun, Relay handles this client's bytes; parsing them here would treat
  // request bodies or tunnel data as a new head.
  if (client->property("forwarding").toBool()) return;
  // A partial head is kept on the socket between readyRead calls.
  QByteArray buffered = client->property("head").toByteArray() + client->readAll();
  const qsizetype end = buffered.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffered.size() > kMaxHeadBytes) client->abort();
    client->setProperty("head", buffered);
    return;
  }
  client->setProperty("head", QByteArray());
  QList<QByteArray> lines = buffered.left(end).split('\n');
  // Trimming removes the '\r' left from splitting on '\n'.
  for (QByteArray& line : lines) line = line.trimmed();
  const QByteArray requestLine = lines.takeFirst();
  QByteArray authorization;
  QList<QByteArray> headerLines;
  for (const QByteArray& line : lines) {
    // Proxy-Authorization is recorded but not passed on, and connection headers are dropped
    // because forward() adds its own "Connection: close".
    const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
    if (name == "proxy-authorization") {
      authorization = line.mid(line.indexOf(':') + 1).trimmed();
    } else if (name != "proxy-connection" && name != "connection") {
      headerLines.append(line);
    }
  }
  // Every parsed request is recorded, including ones rejected below.
  requestLines_.append(requestLine);
  authorizations_.append(authorization);

  // Credentials are checked only after requireCredentials(), against the exact header value.
  if (!expectedAuthorization_.isEmpty() && authorization != expectedAuthorization_) {
    client->write(
        "HTTP/1.1 407 Proxy Authentication Required\r\n"
        "Proxy-Authenticate: Basic realm=\"stand-in\"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    client->disconnectFromHost();
    return;
  }
  const QList<QByteArray> parts = requestLine.split(' ');
  if (parts.size() != 3) {
    client->abort();
    return;
  }
  // Bytes after the head, such as the start of a body, go along as `rest`.
  forward(client, parts[0], parts[1], headerLines, buffered.mid(end + 4));
}

void ProxyStandIn::forward(QTcpSocket* client, const QByteArray& method, const QByteArray& target,
                           const QList<QByteArray>& headerLines, const QByteArray& rest) {
  QString host;
  quint16 port = 0;
  QByteArray upstreamHead;
  if (method == "CONNECT") {
    // A CONNECT target is a bare authority; the port defaults to 443.
    if (!SplitAuthority(target, host, port, 443)) return client->abort();
  } else {
    // Absolute form: http://authority/path?query, passed on byte for byte.
    if (!target.startsWith("http://")) return client->abort();
    const qsizetype pathStart = target.indexOf('/', 7);
    const QByteArray authority = pathStart < 0 ? target.mid(7) : target.mid(7, pathStart - 7);
    if (!SplitAuthority(authority, host, port, 80)) return client->abort();
    upstreamHead = method + ' ' + (pathStart < 0 ? QByteArray("/") : target.mid(pathStart)) + " HTTP/1.1\r\n";
    for (const QByteArray& line : headerLines) upstreamHead += line + "\r\n";
    // One request per connection keeps the relay simple.
    upstreamHead += "Connection: close\r\n\r\n";
  }
  // Names registered with addHost() are redirected; other hosts pass through unchanged.
  host = hosts_.value(host.toLower(), host);
  // This is set before connecting, so client data arriving in the meantime stays unread until the
  // connected handler sends it.
  client->setProperty("forwarding", true);
  // The upstream socket is a child of the client and is deleted with it.
  auto* upstream = new QTcpSocket(client);
  connect(upstream, &QTcpSocket::connected, client, [=] {
    if (method == "CONNECT") {
      client->write("HTTP/1.1 200 Connection established\r\n\r\n");
    } else {
      upstream->write(upstreamHead);
    }
    // Buffered bytes are sent before the relays are attached, so data reaches the upstream in the
    // order the client sent it.
    upstream->write(rest + client->readAll());
    Relay(client, upstream);
    Relay(upstream, client);
  });
  connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
    // A remote close is the normal end and is handled by Relay; any other error, such as a refused
    // connection, aborts the client.
    if (error != QAbstractSocket::RemoteHostClosedError) client->abort();
  });
  upstream->connectToHost(host, port);
}

}  // namespace testsupport
