// SPDX-License-Identifier: MIT
// The demo service itself: the web application's pages and login, the member
// table, the stored records, and the refusals of its options and of broken
// requests.
#include "desk/config.h"
#include "desk/http_client.h"
#include "desk/service.h"
#include "deskservice_process.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the UTF-8 bytes of a string, so expected text with non-ASCII characters can be compared
// against the raw body bytes the client returns.
QByteArray Bytes(const QString& text) { return text.toUtf8(); }

// Fetches the service's base URL joined with `target`; the result is empty on any failure, which
// for this client includes every redirect.
std::optional<QByteArray> Get(desk::HttpClient& client, const DeskServiceProcess& service, const QString& target) {
  return client.get(Bytes(service.url(target)));
}

}  // namespace

class DeskServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // One browser-like session: the login page has a password field but no card script, /member
  // refuses until a correct login has set the session cookie, and a second client holding its own
  // cookies is refused while /member?demo=1 and /plain need no login.
  void webLoginLeadsToTheMemberPage() {
    // The login queries below must repeat this company and password for the service to accept
    // them.
    DeskServiceProcess service(
        {QStringLiteral("--company"), QStringLiteral("Acme"), QStringLiteral("--password"), QStringLiteral("secret")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    desk::HttpClientOptions browserLike;
    // keepCookies makes the client send back the cookie set by the login redirect; without it the
    // later /member fetch would be redirected again and come back empty.
    browserLike.keepCookies = true;
    const auto browser = desk::MakeHttpClient(browserLike);

    const std::optional<QByteArray> loginPage = Get(*browser, service, QStringLiteral("/"));
    QVERIFY(loginPage && loginPage->contains("name=\"password\"") && !loginPage->contains("SetCardID"));
    // Not logged in: the member page sends the browser back (a redirect,
    // which this client reports as a failure).
    QCOMPARE(Get(*browser, service, QStringLiteral("/member")), std::optional<QByteArray>());
    // A wrong password is answered with a page, not a redirect, so the client returns a body that
    // carries the refusal text.
    const std::optional<QByteArray> refused =
        Get(*browser, service, QStringLiteral("/login?company=Acme&username=demo&password=wrong"));
    QVERIFY(refused && refused->contains(Bytes(QStringLiteral("密码错误"))));
    QCOMPARE(Get(*browser, service, QStringLiteral("/login?company=Acme&username=demo&password=secret")),
             std::optional<QByteArray>());  // 302 to /member, with the session cookie
    // The same client now carries the session cookie, so it gets the member page with the card
    // function and the empty list of card calls.
    const std::optional<QByteArray> member = Get(*browser, service, QStringLiteral("/member"));
    QVERIFY(member && member->contains("function SetCardID(cardNumber, cardPassword)"));
    QVERIFY(member->contains("window.cardCalls = []"));

    // A new client shares no cookies with `browser`, so it is sent back from /member just as
    // `browser` was before logging in.
    const auto stranger = desk::MakeHttpClient(browserLike);
    QCOMPARE(Get(*stranger, service, QStringLiteral("/member")), std::optional<QByteArray>());
    const std::optional<QByteArray> demo = Get(*stranger, service, QStringLiteral("/member?demo=1"));
    QVERIFY(demo && demo->contains("SetCardID"));
    const std::optional<QByteArray> plain = Get(*stranger, service, QStringLiteral("/plain"));
    QVERIFY(plain && !plain->contains("SetCardID"));
  }

  // Seeds two members, the second with a script end tag in its name, to see how names are written
  // into the page's member table.
  void memberTableOnThePage() {
    DeskServiceProcess service({QStringLiteral("--seed-member"), QStringLiteral("7001=李四"),
                                QStringLiteral("--seed-member"), QStringLiteral("7002=</script><b>x")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    // The demo page needs no login, so a client that keeps no cookies is enough.
    const std::optional<QByteArray> page = Get(*desk::MakeHttpClient(), service, QStringLiteral("/member?demo=1"));
    QVERIFY(page);
    QVERIFY(page->contains(Bytes(QStringLiteral("\"20240617\":\"王小明\""))));  // the demo card's member
    QVERIFY(page->contains(Bytes(QStringLiteral("\"7001\":\"李四\""))));
    // A name cannot end the script that holds the table.
    QVERIFY(page->contains("\"7002\":\"\\u003c/script>\\u003cb>x\""));
    QCOMPARE(page->count("</script>"), 1);
  }

  // Uploads into a SQLite file in a temporary directory, restarts the service on the same file,
  // and checks that the records survive the restart and which uploads count as duplicates.
  void recordsKeptInTheDatabase() {
    QTemporaryDir directory;
    const QString database = directory.filePath(QStringLiteral("records.sqlite"));
    // With --duplicate-answer 2 a record already held answers "2" instead of "1", so the test can
    // tell a duplicate from a new record.
    const QStringList arguments = {QStringLiteral("--db"), database, QStringLiteral("--duplicate-answer"),
                                   QStringLiteral("2")};
    const QString digest = desk::PasswordDigest(QStringLiteral("demo"));
    const auto upload = [&](const DeskServiceProcess& service, const QString& record, const QString& serial) {
      return desk::MakeHttpClient()->get(desk::BuildUploadRequest(service.url(QStringLiteral("/attendance")),
                                                                  QStringLiteral("演示公司"), QStringLiteral("demo"),
                                                                  digest, record, serial));
    };
    {
      // The braces end this service's lifetime before the restarted one opens the same database
      // file.
      DeskServiceProcess service(arguments);
      QVERIFY2(service.started(), qPrintable(service.errorText()));
      QCOMPARE(upload(service, QStringLiteral("15|2014|3|7|8|5|9"), QStringLiteral("A")),
               std::optional<QByteArray>("1"));
      // Differs from the first record only in its first field, so it is a new record and is stored
      // too.
      QCOMPARE(upload(service, QStringLiteral("16|2014|3|7|8|5|9"), QStringLiteral("A")),
               std::optional<QByteArray>("1"));
    }
    // Same arguments, hence the same --db file, so the two records from the first run are already
    // held.
    DeskServiceProcess restarted(arguments);
    QVERIFY2(restarted.started(), qPrintable(restarted.errorText()));
    // Unique on serial number, enroll number and time.
    QCOMPARE(upload(restarted, QStringLiteral("15|2014|3|7|8|5|9"), QStringLiteral("A")),
             std::optional<QByteArray>("2"));
    // The same record from serial B is not a duplicate of the one from serial A, so it is stored
    // and answers "1".
    QCOMPARE(upload(restarted, QStringLiteral("15|2014|3|7|8|5|9"), QStringLiteral("B")),
             std::optional<QByteArray>("1"));
    // Rows come back in the order they were stored, the two from the first run and then the one
    // from serial B; the duplicate added no row.
    QCOMPARE(restarted.records(), QStringList({"15|2014|3|7|8|5|9", "16|2014|3|7|8|5|9", "15|2014|3|7|8|5|9"}));
  }

  // Each row is an argument list that must keep the service from starting: unknown or incomplete
  // faults, a member without a name, an unopenable database, a key without a certificate, an
  // out-of-range port, an option without its value, and a stray word.
  void badOptionsStopTheStart_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("unknown fault") << QStringList{"--fault", "upload-everything"};
    QTest::newRow("fault without its count") << QStringList{"--fault", "upload-fail-from=0"};
    QTest::newRow("member without name") << QStringList{"--seed-member", "7001"};
    QTest::newRow("database in a missing directory") << QStringList{"--db", "/nonexistent/dir/x.sqlite"};
    QTest::newRow("key without certificate") << QStringList{"--tls-key", "/nonexistent"};
    QTest::newRow("port out of range") << QStringList{"--port", "65536"};
    QTest::newRow("option without its value") << QStringList{"--company"};
    // --serial takes one value, so "B" is left over as a word that is no option.
    QTest::newRow("word that is no option") << QStringList{"--serial", "A", "B"};
  }

  void badOptionsStopTheStart() {
    QFETCH(QStringList, arguments);
    DeskServiceProcess service(arguments);
    QVERIFY(!service.started());
  }

  // Each row pairs raw request bytes with the status line the service must answer; they go over a
  // bare socket so no client can reshape them on the way.
  void brokenRequestsAnswered_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("statusLine");
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("POST") << QByteArray("POST /attendance HTTP/1.1\r\nContent-Length: 2\r\n\r\nab")
                          << QByteArray("HTTP/1.1 405 Method Not Allowed");
    QTest::newRow("unknown page") << QByteArray("GET /x HTTP/1.0\r\n\r\n") << QByteArray("HTTP/1.1 404 Not Found");
    // 70000 bytes of one header line with no end; the service must answer 431 instead of waiting
    // for the end of the headers.
    QTest::newRow("endless header") << ("GET / HTTP/1.1\r\nX: " + QByteArray(70000, 'x'))
                                    << QByteArray("HTTP/1.1 431 Request Header Fields Too Large");
  }

  void brokenRequestsAnswered() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, statusLine);
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    QTcpSocket socket;
    const QUrl url(service.baseUrl());
    // The port comes from the base URL; QUrl::port returns an int, hence the cast to quint16.
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(request);
    QByteArray reply;
    while (!reply.contains("\r\n") && socket.waitForReadyRead(10000)) reply += socket.readAll();
    // Should no CRLF arrive, indexOf gives -1 and left(-1) returns the whole reply, so the
    // comparison fails and shows what arrived.
    QCOMPARE(reply.left(reply.indexOf("\r\n")), statusLine);
  }
};

QTEST_GUILESS_MAIN(DeskServiceTest)
#include "test_deskservice.moc"
