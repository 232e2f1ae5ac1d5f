// SPDX-License-Identifier: MIT
// A small HTTP/1.1 server on QTcpServer (or QSslServer): one request at a
// time per connection, keep-alive, answers that may be delayed, withheld or
// replaced by a dropped connection, as the demo service's faults need.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace deskservice {

struct Request {
  QByteArray method;
  QByteArray target;                     // as received, byte for byte
  QByteArray path;                       // the target before '?'
  QByteArray query;                      // the target after '?'
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  int sequence = 1;                      // 1 for the first request on its connection, 2 for the next...

  // Query parameters decoded as the service's encoding wants them: %XX and
  // '+' as a blank, the bytes then read as UTF-8. The first of each name.
  QMap<QString, QString> parameters() const;
  // Query parameter values with %XX decoded but left as bytes.
  QMap<QString, QByteArray> rawParameters() const;
  QMap<QByteArray, QByteArray> cookies() const;
};

struct Answer {
  enum class Kind { Respond, Drop, Silent };
  enum class Framing { Length, Chunked, Close };

  Kind kind = Kind::Respond;
  int status = 200;
  QByteArray contentType = "text/plain; charset=utf-8";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  Framing framing = Framing::Length;
  // Close the connection after the answer without announcing it, as a server
  // does when a kept-alive connection has been idle too long.
  bool closeAfter = false;
  int delayMs = 0;

  static Answer text(const QByteArray& body, int status = 200);
  static Answer html(const QByteArray& body);
  static Answer redirect(const QByteArray& location);
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<Answer(const Request&)>;

  // tls: serve HTTPS with that configuration.
  HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject* parent = nullptr);
  ~HttpServer() override;

  bool listen(quint16 port);
  quint16 port() const;
  QString errorString() const;

 private:
  void acceptConnections();

  Handler handler_;
  QTcpServer* server_ = nullptr;
};

}  // namespace deskservice
