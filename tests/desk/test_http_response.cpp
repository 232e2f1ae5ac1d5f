// Reading HTTP responses: framings, interim answers, connection reuse, and
// the refusals that keep a broken or hostile server from hanging the client
// or taking its memory.
#include "desk/http_response.h"

#include <QTest>

using desk::http::ResponseParser;
using State = ResponseParser::State;

// Checks ResponseParser against a table of server replies, each fed whole and again one byte at a
// time, with finish() called when the server is meant to have closed. The expected state, status
// and, for completed answers only, body and keep-alive flag are compared after the feeding. Two
// more tests cover repeated Set-Cookie headers and bytes left over after a complete answer. The
// metatype declaration lets State sit in a data column and pass through QFETCH.
Q_DECLARE_METATYPE(ResponseParser::State)

class HttpResponseTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows above the blank line expect a finished answer, or one still waiting in the until-close
  // case; rows below it expect Failed, though some still carry the status already read.
  void parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("closed");  // the server closed the connection after the bytes
    QTest::addColumn<State>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("keepAlive");

    QTest::newRow("Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc") << false
                                    << State::Complete << 200 << QByteArray("abc") << true;
    QTest::newRow("header names in any case") << QByteArray("HTTP/1.1 200 OK\r\ncontent-LENGTH:3\r\n\r\nabc")
                                              << false << State::Complete << 200 << QByteArray("abc") << true;
    QTest::newRow("zero length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false
                                 << State::Complete << 200 << QByteArray() << true;
    QTest::newRow("chunked with extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "3;x=y\r\nabc\r\nA\r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n")
        << false << State::Complete << 200 << QByteArray("abc0123456789") << true;
    // With neither length nor chunked framing, only finish() ends the body, and such an answer is
    // never kept alive.
    QTest::newRow("body until close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall of it") << true << State::Complete
                                      << 200 << QByteArray("all of it") << false;
    // Without finish() the same bytes leave the parser in NeedMore; body and keepAlive are not
    // compared here, since parse() checks them only for Complete.
    QTest::newRow("body until close, not yet closed") << QByteArray("HTTP/1.1 200 OK\r\n\r\nall") << false
                                                      << State::NeedMore << 200 << QByteArray("all") << false;
    QTest::newRow("no reason phrase, LF only") << QByteArray("HTTP/1.1 200\nContent-Length: 1\n\n1") << false
                                               << State::Complete << 200 << QByteArray("1") << true;
    // The interim 100 answer is skipped, so its status never shows; the final 200 is what the
    // response reports.
    QTest::newRow("100 Continue first")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1") << false
        << State::Complete << 200 << QByteArray("1") << true;
    QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << State::Complete
                                     << 204 << QByteArray() << true;
    QTest::newRow("Connection: close") << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\n\r\n1")
                                       << false << State::Complete << 200 << QByteArray("1") << false;
    QTest::newRow("HTTP/1.0 closes") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n1") << false
                                     << State::Complete << 200 << QByteArray("1") << false;
    QTest::newRow("HTTP/1.0 keep-alive") << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\n1")
                                         << false << State::Complete << 200 << QByteArray("1") << true;
    QTest::newRow("error status still read") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno")
                                             << false << State::Complete << 404 << QByteArray("no") << true;

    // The close arrives three bytes short of Content-Length 5, so finish() turns NeedMore into
    // Failed rather than Complete.
    QTest::newRow("body cut short by the close") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab")
                                                 << true << State::Failed << 200 << QByteArray("ab") << true;
    // A close with nothing read leaves status 0, the value parse() expects whenever no status line
    // was read.
    QTest::newRow("closed before any answer") << QByteArray() << true << State::Failed << 0 << QByteArray() << false;
    QTest::newRow("closed inside the headers") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << true << State::Failed
                                               << 200 << QByteArray() << false;
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n") << false << State::Failed << 0 << QByteArray()
                              << false;
    QTest::newRow("HTTP/2 status line") << QByteArray("HTTP/2 200\r\n\r\n") << false << State::Failed << 0
                                        << QByteArray() << false;
    QTest::newRow("status not a number") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false << State::Failed << 0
                                         << QByteArray() << false;
    // The 101 status is still reported though the parser refuses the protocol switch.
    QTest::newRow("switching protocols") << QByteArray("HTTP/1.1 101 Switching\r\n\r\n") << false << State::Failed
                                         << 101 << QByteArray() << false;
    QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
                                     << State::Failed << 200 << QByteArray() << false;
    QTest::newRow("two different lengths")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab") << false
        << State::Failed << 200 << QByteArray() << false;
    // The parser refuses from the declared length alone; no body bytes are fed, so it does not
    // wait for them.
    QTest::newRow("body larger than the limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n")
                                                << false << State::Failed << 200 << QByteArray() << false;
    QTest::newRow("compressed coding") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n")
                                       << false << State::Failed << 200 << QByteArray() << false;
    // The keepAlive column of Failed rows is never compared, so the true here checks nothing.
    QTest::newRow("bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n")
                                    << false << State::Failed << 200 << QByteArray() << true;
    QTest::newRow("huge chunk") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffffff\r\n")
                                << false << State::Failed << 200 << QByteArray() << true;
    // The chunk claims one byte, but after "a" comes "b" where CR LF must be; the parse fails
    // there.
    QTest::newRow("chunk without its line break")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n0\r\n\r\n") << false
        << State::Failed << 200 << QByteArray("a") << true;
    // The line limit is for each chunk line; a long answer in many small
    // chunks is still an answer.
    QTest::newRow("twenty thousand small chunks")
        << ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray("1\r\na\r\n").repeated(20000) +
            "0\r\n\r\n")
        << false << State::Complete << 200 << QByteArray(20000, 'a') << true;
    // After "1;" no line break ever arrives, so the size line itself must hit a limit instead of
    // growing in memory.
    QTest::newRow("endless chunk size line")
        << ("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + QByteArray(70000, 'x')) << false
        << State::Failed << 200 << QByteArray() << true;
    QTest::newRow("endless header") << ("HTTP/1.1 200 OK\r\nX: " + QByteArray(70000, 'x')) << false
                                    << State::Failed << 200 << QByteArray() << false;
    // Each line is only six bytes, but 20000 of them make 120000 bytes of headers; unlike the
    // small-chunk row, the header block as a whole is limited.
    QTest::newRow("endless header lines") << ("HTTP/1.1 200 OK\r\n" + QByteArray("X: y\r\n").repeated(20000))
                                          << false << State::Failed << 200 << QByteArray() << false;
  }

  // Both feeding modes must agree, so any split point, such as between CR and LF or inside a chunk
  // size, must not change the outcome.
  void parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, closed);
    QFETCH(State, state);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, keepAlive);
    // All at once, and one byte at a time as a slow network delivers it.
    for (const bool byByte : {false, true}) {
      // A fresh parser for each mode keeps the first pass from leaving state behind for the
      // second.
      ResponseParser parser;
      if (byByte) {
        for (const char c : bytes) parser.feed(QByteArray(1, c));
      } else {
        parser.feed(bytes);
      }
      // finish() is called only after the last byte, matching a close that follows the data.
      if (closed) parser.finish();
      QCOMPARE(parser.state(), state);
      // Status is compared in every row, Failed ones included.
      QCOMPARE(parser.response().status, status);
      if (state == State::Complete) {
        QCOMPARE(parser.response().body, body);
        QCOMPARE(parser.response().keepAlive, keepAlive);
      }
    }
  }

  void setCookieHeadersCollected() {
    ResponseParser parser;
    // Both spellings of the header name are collected, in order of arrival, with attributes such
    // as Path left intact.
    parser.feed("HTTP/1.1 302 Found\r\nSet-Cookie: a=1; Path=/\r\nset-cookie: b=2\r\nContent-Length: 0\r\n\r\n");
    QCOMPARE(parser.state(), State::Complete);
    QCOMPARE(parser.response().setCookies, QList<QByteArray>({"a=1; Path=/", "b=2"}));
  }

  void bytesAfterTheResponseAreNoticed() {
    ResponseParser parser;
    // The response ends after the single body byte; the following "HTTP/1.1" is not part of it,
    // and the state stays Complete.
    parser.feed("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1HTTP/1.1");
    QCOMPARE(parser.state(), State::Complete);
    // The leftover bytes are reported rather than dropped silently.
    QVERIFY(parser.hasTrailingBytes());
  }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(HttpResponseTest)
#include "test_http_response.moc"
