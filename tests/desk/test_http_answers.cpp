// SPDX-License-Identifier: MIT
// The HTTP client against a loopback server that answers with bytes written
// by hand: framings, interim answers, connection reuse, and the hostile or
// broken answers (stalls, resets, oversized headers, endless and malformed
// bodies, error and redirect statuses) that must end as a clean failure
// within the time-out, without taking the client's memory.
#include "desk/http_client.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include <optional>

namespace {

// What the server does once the scripted answer is written.
enum class Then { Stay, Close, Reset, EndlessBody, EndlessChunks };

// Answers the first request it receives with `answer`, then does `then`;
// every later request, on any connection, gets a plain "ok". Writes the
// answer in one piece, or `piece` bytes at a time, one piece per turn of the
// event loop, as a slow network delivers it.
class ScriptedServer : public QObject {
 public:
  ScriptedServer(QByteArray answer, Then then, qsizetype piece)
      : answer_(std::move(answer)), then_(then), piece_(piece) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        ++connections_;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }

  QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + "/x"; }
  int connections() const { return connections_; }

 private:
  void read(QTcpSocket* socket) {
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    qsizetype end;
    while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
      pending.remove(0, end + 4);
      if (answered_) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
      } else {
        answered_ = true;
        send(socket, answer_);
      }
    }
    socket->setProperty("pending", pending);
  }

  void send(QTcpSocket* socket, QByteArray rest) {
    if (piece_ > 0 && rest.size() > piece_) {
      socket->write(rest.left(piece_));
      socket->flush();
      QTimer::singleShot(0, socket, [this, socket, rest] { send(socket, rest.mid(piece_)); });
      return;
    }
    socket->write(rest);
    socket->flush();
    finish(socket);
  }

  void finish(QTcpSocket* socket) {
    switch (then_) {
      case Then::Stay: break;
      case Then::Close: socket->disconnectFromHost(); break;
      case Then::Reset: {
        // Lingering for no time turns the close into a reset.
        const linger abrupt{1, 0};
        setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        socket->abort();
        break;
      }
      case Then::EndlessBody:
      case Then::EndlessChunks: {
        const QByteArray block(64 * 1024, 'x');
        const QByteArray unit =
            then_ == Then::EndlessBody ? block : QByteArray::number(block.size(), 16) + "\r\n" + block + "\r\n";
        const auto more = [socket, unit] {
          while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * unit.size()) {
            socket->write(unit);
          }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
        break;
      }
    }
  }

  QTcpServer server_;
  QByteArray answer_;
  Then then_;
  qsizetype piece_;
  int connections_ = 0;
  bool answered_ = false;
};

// Rows that can only end by the time-out wait this long.
constexpr int kTimeoutMs = 1500;

}  // namespace

Q_DECLARE_METATYPE(Then)

class HttpAnswersTest : public QObject {
  Q_OBJECT

 private slots:
  void answers_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<Then>("then");
    QTest::addColumn<std::optional<QByteArray>>("body");  // nullopt: the request fails
    QTest::addColumn<int>("connections");                 // for this and one more request; 0: not checked

    const auto ok = [](const char* body) { return std::optional<QByteArray>(body); };
    const std::optional<QByteArray> failed;

    QTest::newRow("Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc") << Then::Stay
                                    << ok("abc") << 1;
    QTest::newRow("header names in any case")
        << QByteArray("HTTP/1.1 200 OK\r\ncontent-LENGTH:3\r\n\r\nabc") << Then::Stay << ok("abc") << 1;
    QTest::newRow("zero length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << Then::Stay << ok("")
                                 << 1;
    QTest::newRow("chunked with extension and trailer")
        << QByteArray(
               "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
               "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << Then::Stay << ok("abc0123456789") << 1;
    QTest::newRow("body until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << Then::Close
                                      << ok("all of it") << 2;
    QTest::newRow("no reason phrase, LF only")
        << QByteArray("HTTP/1.1 200\nContent-Length: 1\n\n1") << Then::Stay << ok("1") << 1;
    QTest::newRow("100 Continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1") << Then::Stay
        << ok("1") << 1;
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << Then::Stay << ok("") << 1;
    QTest::newRow("Connection: close") << QByteArray(
                                              "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\n1")
                                       << Then::Stay << ok("1") << 2;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1") << Then::Stay
                                     << ok("1") << 2;
    QTest::newRow("HTTP/1.0 keep-alive")
        << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n1") << Then::Stay
        << ok("1") << 1;
    // Bytes after a complete answer (we never pipeline): the connection is
    // not fit for another request.
    QTest::newRow("bytes after the answer")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1HTTP/1.1") << Then::Stay << ok("1") << 2;
    // The limit is on the whole answer; a long answer in many small chunks
    // is still an answer.
    QTest::newRow("twenty thousand small chunks")
        << ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray("1\r\na\r\n").repeated(20000) +
            "0\r\n\r\n")
        << Then::Stay << std::optional<QByteArray>(QByteArray(20000, 'a')) << 1;

    // Statuses other than 2xx, read in full and still failures; the
    // connection goes on.
    QTest::newRow("404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno") << Then::Stay << failed
                         << 1;
    QTest::newRow("503") << QByteArray("HTTP/1.1 503 Unavailable\r\nContent-Length: 1\r\n\r\n1") << Then::Stay << failed
                         << 1;
    QTest::newRow("302 not followed") << QByteArray(
                                             "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 1\r\n\r\n1")
                                      << Then::Stay << failed << 1;
    QTest::newRow("101 switching protocols")
        << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << Then::Stay << failed << 0;

    QTest::newRow("body cut short by the close")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab") << Then::Close << failed << 0;
    QTest::newRow("closed before any answer") << QByteArray() << Then::Close << failed << 0;
    QTest::newRow("closed inside the headers")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-") << Then::Close << failed << 0;
    QTest::newRow("reset before any answer") << QByteArray() << Then::Reset << failed << 0;
    QTest::newRow("reset in the middle of the body")
        << ("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + QByteArray(50000, 'x')) << Then::Reset << failed << 0;
    QTest::newRow("accepts and never answers") << QByteArray() << Then::Stay << failed << 0;
    QTest::newRow("headers and then nothing")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n") << Then::Stay << failed << 0;
    QTest::newRow("body until close, never closed")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\nall") << Then::Stay << failed << 0;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << Then::Stay << failed << 0;
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << Then::Stay << failed << 0;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << Then::Stay
                                     << failed << 0;
    QTest::newRow("two different lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << Then::Stay << failed
        << 0;
    QTest::newRow("compressed coding")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n") << Then::Stay
        << failed << 0;
    QTest::newRow("body larger than the limit")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n") << Then::EndlessBody << failed << 0;
    QTest::newRow("endless body until close")
        << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << Then::EndlessBody << failed << 0;
    QTest::newRow("endless chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
                                    << Then::EndlessChunks << failed << 0;
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << Then::Stay << failed << 0;
    QTest::newRow("huge chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffff\r\n")
                                << Then::EndlessBody << failed << 0;
    QTest::newRow("chunk without its line break")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n") << Then::Stay
        << failed << 0;
    QTest::newRow("endless chunk size line")
        << ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(200000, 'x')) << Then::Stay << failed
        << 0;
    QTest::newRow("endless header") << ("HTTP/1.1 200 OK\r\nX: " + QByteArray(200000, 'x')) << Then::Stay << failed
                                    << 0;
    QTest::newRow("endless header lines")
        << ("HTTP/1.1 200 OK\r\n" + QByteArray("X: y\r\n").repeated(20000)) << Then::Stay << failed << 0;
    QTest::newRow("endless interim answers")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(5000) << Then::Stay << failed << 0;
  }

  void answers() {
    QFETCH(QByteArray, answer);
    QFETCH(Then, then);
    QFETCH(std::optional<QByteArray>, body);
    QFETCH(int, connections);
    // All at once, and in small pieces as a slow network delivers it.
    for (const qsizetype piece : {qsizetype{0}, qsizetype{7}}) {
      if (piece > 0 && answer.size() > 4096) continue;
      ScriptedServer server(answer, then, piece);
      desk::HttpClientOptions options;
      options.timeoutMs = kTimeoutMs;
      const auto client = desk::MakeHttpClient(options);
      // A row the client cannot end by itself ends by the time-out; one
      // that hangs instead runs into the test's own limit.
      QCOMPARE(client->get(server.url()), body);
      if (connections > 0) {
        QCOMPARE(client->get(server.url()), std::optional<QByteArray>("ok"));
        QCOMPARE(server.connections(), connections);
      }
    }
  }
};

QTEST_GUILESS_MAIN(HttpAnswersTest)
#include "test_http_answers.moc"
