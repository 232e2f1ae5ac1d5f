// SPDX-License-Identifier: MIT
#include "http_server.h"

#include <QHostAddress>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace deskservice {

namespace {

// The limits are 64 KiB of head and 1 MiB of body. A buffer beyond their sum is aborted without
// any answer.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
constexpr qint64 kMaxRequestBody = 1024 * 1024;

// Codes not listed, such as 418 or 502, get the generic phrase "Status".
QByteArray ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form encoding: %XX, and '+' for a blank.
QByteArray PercentDecode(const QByteArray& text) {
  // A '%' that is not followed by two hex digits is kept as written, so "%4" and "%zz" pass
  // through unchanged. "%2B" decodes to '+' and stays '+', because only literal '+' bytes turn
  // into blanks.
  QByteArray out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// One client connection: reads requests one after the other and writes each
// answer before the next request is looked at.
class Connection : public QObject {
 public:
  // The Connection is parented to its socket, so deleteLater on disconnect removes both. process
  // is called at once to pick up bytes that arrived before the signal was connected.
  Connection(QTcpSocket* socket, const HttpServer::Handler& handler)
      : QObject(socket), socket_(socket), handler_(handler) {
    connect(socket_, &QIODevice::readyRead, this, &Connection::process);
    connect(socket_, &QAbstractSocket::disconnected, socket_, &QObject::deleteLater);
    process();
  }

 private:
  void process() {
    if (withheld_) {
      socket_->readAll();  // a withheld answer's connection hears nothing more
      return;
    }
    buffer_ += socket_->readAll();
    // The size is checked on the raw buffer before any parsing, so a client that pipelines many
    // requests in one burst can also exceed it.
    if (buffer_.size() > kMaxHeaderBytes + kMaxRequestBody) {
      withheld_ = true;  // far more than one request: not a client we serve
      socket_->abort();
      return;
    }
    // Bytes that arrive during a delay stay buffered, and the timer callback calls process to
    // resume.
    if (waiting_) return;  // the next request waits for the delayed answer
    while (!waiting_ && !withheld_ && socket_->state() == QAbstractSocket::ConnectedState) {
      // Both terminators are searched and the earlier one wins, so heads with bare LF lines are
      // accepted. For example, "GET / HTTP/1.1\n\n" gives headerEnd 14 and separator 2.
      const qsizetype end = buffer_.indexOf("\r\n\r\n");
      const qsizetype endLf = buffer_.indexOf("\n\n");
      qsizetype headerEnd = -1;
      qsizetype separator = 0;
      if (end >= 0 && (endLf < 0 || end < endLf)) {
        headerEnd = end;
        separator = 4;
      } else if (endLf >= 0) {
        headerEnd = endLf;
        separator = 2;
      }
      if (headerEnd < 0) {
        // With no terminator yet, the code waits for more bytes unless more than 64 KiB have
        // already arrived without one.
        if (buffer_.size() > kMaxHeaderBytes) fail(431);
        return;
      }
      if (headerEnd > kMaxHeaderBytes) return fail(431);
      Request request;
      bool keepAlive = true;
      if (!parseHead(buffer_.left(headerEnd), request, keepAlive)) return fail(400);
      qint64 bodyLength = 0;
      // Chunked request bodies are refused with 501; only bodies with a Content-Length are read.
      if (request.headers.contains("transfer-encoding")) return fail(501);
      if (request.headers.contains("content-length")) {
        bool ok = false;
        bodyLength = request.headers.value("content-length").toLongLong(&ok);
        // toLongLong fails on anything but a plain number, so "12abc" answers 400.
        if (!ok || bodyLength < 0 || bodyLength > kMaxRequestBody) return fail(400);
      }
      // Returning leaves the buffer untouched, and the next readyRead parses the head again from
      // the start.
      if (buffer_.size() < headerEnd + separator + bodyLength) return;  // body still coming
      // The body is skipped, not passed on, so handlers see only the head, and data must travel in
      // the query.
      buffer_.remove(0, headerEnd + separator + bodyLength);
      request.sequence = ++served_;
      // answer may set waiting_ or withheld_, which ends the loop. Otherwise the next pipelined
      // request is parsed at once.
      answer(handler_(request), keepAlive);
    }
  }

  // The request line is split on single spaces, so a double space or a missing version fails with
  // 400. A header line needs at least one character before its colon. Of repeated headers only the
  // first value is kept, except cookie, whose values are joined. HTTP/1.1 stays open unless
  // Connection names close; HTTP/1.0 stays open only with keep-alive.
  static bool parseHead(const QByteArray& head, Request& request, bool& keepAlive) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
      if (line.endsWith('\r')) line.chop(1);
    }
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0") return false;
    request.method = parts[0];
    request.target = parts[1];
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    request.query = question < 0 ? QByteArray() : request.target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon <= 0) return false;
      const QByteArray name = lines[i].left(colon).trimmed().toLower();
      const QByteArray value = lines[i].mid(colon + 1).trimmed();
      if (request.headers.contains(name) && name == "cookie") {
        request.headers[name] += "; " + value;
      } else if (!request.headers.contains(name)) {
        request.headers.insert(name, value);
      }
    }
    const QByteArray connection = request.headers.value("connection").toLower();
    keepAlive = parts[2] == "HTTP/1.1" ? !connection.contains("close") : connection.contains("keep-alive");
    return true;
  }

  // Clearing the buffer drops any pipelined requests behind the bad one, and the refusal always
  // closes the connection.
  void fail(int status) {
    Answer refusal = Answer::text(ReasonPhrase(status), status);
    refusal.framing = Answer::Framing::Close;
    buffer_.clear();
    answer(refusal, false);
  }

  // For Silent, no bytes are sent, the socket stays open, and later input is read and discarded.
  // For Drop, the connection closes, after the delay if one is set. A delayed Respond sets
  // waiting_, so later requests on the connection are answered in order after it.
  void answer(const Answer& answer, bool keepAlive) {
    switch (answer.kind) {
      case Answer::Kind::Silent: withheld_ = true; return;
      case Answer::Kind::Drop:
        withheld_ = true;
        if (answer.delayMs > 0) {
          QTimer::singleShot(answer.delayMs, this, [this] { socket_->disconnectFromHost(); });
        } else {
          socket_->disconnectFromHost();
        }
        return;
      case Answer::Kind::Respond: break;
    }
    if (answer.delayMs > 0) {
      waiting_ = true;
      // The lambda holds its own copy of the answer. With this as context, the timer does not fire
      // once the Connection is deleted.
      QTimer::singleShot(answer.delayMs, this, [this, answer, keepAlive] {
        waiting_ = false;
        write(answer, keepAlive);
        process();
      });
      return;
    }
    write(answer, keepAlive);
  }

  void write(const Answer& answer, bool keepAlive) {
    // Close framing sends neither a length nor chunks, so the client finds the end of the body at
    // the close.
    const bool close = !keepAlive || answer.framing == Answer::Framing::Close;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + ReasonPhrase(answer.status) + "\r\n";
    head += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    QByteArray body = answer.body;
    switch (answer.framing) {
      case Answer::Framing::Length: head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n"; break;
      case Answer::Framing::Chunked: {
        head += "Transfer-Encoding: chunked\r\n";
        // Small chunks, so that a reader must join several.
        QByteArray chunks;
        // For example, "hello" becomes "3\r\nhel\r\n2\r\nlo\r\n" followed by "0\r\n\r\n", and an
        // empty body sends only the final chunk.
        for (qsizetype at = 0; at < body.size(); at += 3) {
          const QByteArray piece = body.mid(at, 3);
          chunks += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        body = chunks + "0\r\n\r\n";
        break;
      }
      case Answer::Framing::Close: break;
    }
    if (close) head += "Connection: close\r\n";
    socket_->write(head + "\r\n" + body);
    // closeAfter closes without announcing it, since the Connection: close header is added only
    // when close is set.
    if (close || answer.closeAfter) {
      withheld_ = true;
      socket_->disconnectFromHost();
    }
  }

  QTcpSocket* socket_;
  // This refers to the HttpServer's handler, so the server must outlive every Connection.
  const HttpServer::Handler& handler_;
  QByteArray buffer_;
  // Counts requests on this connection and feeds Request::sequence.
  int served_ = 0;
  bool waiting_ = false;   // an answer is being delayed
  bool withheld_ = false;  // no further answers on this connection
};

}  // namespace

// Empty pairs from "&&" are skipped. A name without '=' maps to an empty value. The first
// occurrence wins: "a=1&a=2" gives "1".
QMap<QString, QByteArray> Request::rawParameters() const {
  QMap<QString, QByteArray> result;
  for (const QByteArray& pair : query.split('&')) {
    if (pair.isEmpty()) continue;
    const qsizetype equals = pair.indexOf('=');
    const QString name = QString::fromUtf8(PercentDecode(equals < 0 ? pair : pair.left(equals)));
    if (result.contains(name)) continue;
    result.insert(name, equals < 0 ? QByteArray() : PercentDecode(pair.mid(equals + 1)));
  }
  return result;
}

QMap<QString, QString> Request::parameters() const {
  QMap<QString, QString> result;
  const QMap<QString, QByteArray> raw = rawParameters();
  // Bytes that are not valid UTF-8 become replacement characters.
  for (auto it = raw.begin(); it != raw.end(); ++it) result.insert(it.key(), QString::fromUtf8(it.value()));
  return result;
}

// Splits the joined header on ';' and skips parts with no name before '='. A later duplicate name
// overwrites an earlier one. Values are not percent-decoded.
QMap<QByteArray, QByteArray> Request::cookies() const {
  QMap<QByteArray, QByteArray> result;
  for (const QByteArray& part : headers.value("cookie").split(';')) {
    const qsizetype equals = part.indexOf('=');
    if (equals <= 0) continue;
    result.insert(part.left(equals).trimmed(), part.mid(equals + 1).trimmed());
  }
  return result;
}

Answer Answer::text(const QByteArray& body, int status) {
  Answer answer;
  answer.status = status;
  answer.body = body;
  return answer;
}

Answer Answer::html(const QByteArray& body) {
  Answer answer;
  answer.contentType = "text/html; charset=utf-8";
  answer.body = body;
  return answer;
}

// The body is empty but the text/plain content type is still sent.
Answer Answer::redirect(const QByteArray& location) {
  Answer answer = text("", 302);
  answer.headers.append({"Location", location});
  return answer;
}

HttpServer::HttpServer(Handler handler, std::optional<QSslConfiguration> tls, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
  // Both server types give the same signal and the same nextPendingConnection, so the rest of the
  // class serves HTTP and HTTPS alike.
  if (tls) {
    auto* sslServer = new QSslServer(this);
    sslServer->setSslConfiguration(*tls);
    server_ = sslServer;
  } else {
    server_ = new QTcpServer(this);
  }
  connect(server_, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::acceptConnections);
}

HttpServer::~HttpServer() = default;

// Listens only on the loopback address. Port 0 lets the system choose, and port() reads the choice
// back.
bool HttpServer::listen(quint16 port) { return server_->listen(QHostAddress::LocalHost, port); }

quint16 HttpServer::port() const { return server_->serverPort(); }

QString HttpServer::errorString() const { return server_->errorString(); }

// Takes every pending socket on each signal. Each Connection is owned by its socket and is never
// held here.
void HttpServer::acceptConnections() {
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    new Connection(socket, handler_);
  }
}

}  // namespace deskservice
