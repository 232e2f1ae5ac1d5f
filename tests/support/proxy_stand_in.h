// SPDX-License-Identifier: MIT
// An HTTP proxy for one test, running in the test's own thread (it works
// while the thread's event loop runs, which the HTTP client's wait does). It
// listens on 127.0.0.1, records the head of every request that reaches it,
// passes GET requests in absolute form on to their server and tunnels
// CONNECT, so that a client behind it reaches the demo service as through a
// company proxy. With credentials required it answers 407 to a request
// without the matching Proxy-Authorization (Basic). A host name given to
// addHost is known to the proxy alone: a service host that only the proxy
// can reach (and that a browser does not take for its own machine).
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class ProxyStandIn : public QObject {
 public:
  ProxyStandIn();
  ~ProxyStandIn() override;
  ProxyStandIn(const ProxyStandIn&) = delete;
  ProxyStandIn& operator=(const ProxyStandIn&) = delete;

  bool listening() const;
  // "http://127.0.0.1:PORT", with "user:password@" when credentials are given.
  QString address(const QString& user = {}, const QString& password = {}) const;
  void requireCredentials(const QByteArray& user, const QByteArray& password);
  // Requests for `name` go to `address` (such as "127.0.0.1").
  void addHost(const QString& name, const QString& address);

  // What reached the proxy, in order: each request line ("GET
  // http://127.0.0.1:5000/x HTTP/1.1", "CONNECT 127.0.0.1:5000 HTTP/1.1")
  // and the Proxy-Authorization header sent with it (empty when none).
  QList<QByteArray> requestLines() const { return requestLines_; }
  QList<QByteArray> authorizations() const { return authorizations_; }

 private:
  void accept();
  void readHead(QTcpSocket* client);
  void forward(QTcpSocket* client, const QByteArray& method, const QByteArray& target,
               const QList<QByteArray>& headerLines, const QByteArray& rest);

  QTcpServer* server_ = nullptr;
  QByteArray expectedAuthorization_;
  QHash<QString, QString> hosts_;
  QList<QByteArray> requestLines_;
  QList<QByteArray> authorizations_;
};

}  // namespace testsupport
