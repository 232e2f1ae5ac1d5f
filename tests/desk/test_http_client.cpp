// SPDX-License-Identifier: MIT
// The HTTP client against the demo service on loopback: the request targets
// as they arrive, the answers as the program reads them, and the client's
// waiting, time-out, cookie and connection behaviour.
#include "desk/config.h"
#include "desk/http_client.h"
#include "desk/proxy_login.h"
#include "desk/service.h"
#include "deskservice_process.h"
#include "proxy_environment.h"
#include "proxy_stand_in.h"
#include "recording_sink.h"

#include <QFile>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using desk::HttpClient;
using desk::HttpClientOptions;
using desk::LoginAnswer;
using desk::UploadAnswer;
using testsupport::ProxyEnvironment;

// Lets both answer enums sit in QTest data columns, for QFETCH and QCOMPARE.
Q_DECLARE_METATYPE(LoginAnswer)
Q_DECLARE_METATYPE(UploadAnswer)

namespace {

// The digest sent as the password in logins and uploads; the "accepted" rows show a service
// started without password options accepts it for user "demo".
const QString kDigest = desk::PasswordDigest(QStringLiteral("demo"));
// The company every upload sends; uploadRefusals shows that another company is answered with -1.
const QString kCompany = QStringLiteral("演示公司");
// Pipe-separated record; uploadRefusals shows that 2014|2|30 in the same places is answered 0, not
// understood.
const QString kRecord = QStringLiteral("15|2014|3|7|8|5|9");

QByteArray Bytes(const QString& text) { return text.toUtf8(); }

// A loopback port that nothing listens on.
quint16 ClosedPort() {
  // Takes an ephemeral port and returns it; the server closes when the function returns, so a
  // connection to that port is refused unless something else has since taken it.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost, 0);
  return server.serverPort();
}

// An empty result means the file could not be opened; httpsVerifiesTheCertificate checks for that
// before trusting the content.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demo service's arguments, serving https:// with the test certificate
// when `tls` is set.
QStringList ServiceArguments(bool tls, QStringList arguments = {}) {
  if (tls) {
    arguments << QStringLiteral("--tls-cert") << QStringLiteral(TLS_DIRECTORY "/server.pem")
              << QStringLiteral("--tls-key") << QStringLiteral(TLS_DIRECTORY "/server.key");
  }
  return arguments;
}

QByteArray UploadFor(const DeskServiceProcess& service, const QString& record = kRecord,
                     const QString& serial = QStringLiteral("SN1")) {
  // The full upload address for the default record and serial SN1, the serial the services in
  // these tests are started with.
  return desk::BuildUploadRequest(service.url(QStringLiteral("/attendance")), kCompany, QStringLiteral("demo"), kDigest,
                                  record, serial);
}

}  // namespace

class HttpClientTest : public QObject {
  Q_OBJECT

  // The loopback tests reach the service directly whatever proxy the
  // machine running them has.
  std::unique_ptr<ProxyEnvironment> noProxy_;

 private slots:
  void initTestCase() { noProxy_ = std::make_unique<ProxyEnvironment>(); }
  void cleanupTestCase() { noProxy_.reset(); }

  // A probe, the login page, a login and an upload from a user name with a space and non-ASCII
  // letters, then the targets as the service logged them: the client must send each target exactly
  // as built, not re-encoded.
  void fourRequestsArriveByteForByte() {
    DeskServiceProcess service(
        {QStringLiteral("--serial"), QStringLiteral("SN1"), QStringLiteral("--user"), QStringLiteral("李 a1")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));

    // "1" is the probe's available answer; probeAnswers shows a service forced to "0" and
    // ProbeSaysAvailable rejecting it.
    QCOMPARE(desk::HttpGetText(service.url(QStringLiteral("/probe"))), QStringLiteral("1"));
    const auto client = desk::MakeHttpClient(desk::AttendanceClientOptions());
    const std::optional<QByteArray> page = client->get(Bytes(service.url(QStringLiteral("/"))));
    QVERIFY(page && page->contains("<form") && !page->contains("SetCardID"));
    const QByteArray login = desk::BuildLoginRequest(service.url(QStringLiteral("/checklogin")),
                                                     QStringLiteral("李 a1"), kDigest, QStringLiteral("SN1"));
    // The login goes as a GET with its query; InterpretLoginReply maps the body, or its absence,
    // to an answer.
    QCOMPARE(desk::InterpretLoginReply(client->get(login)), LoginAnswer::Accepted);
    const QByteArray upload =
        desk::BuildUploadRequest(service.url(QStringLiteral("/attendance")), kCompany, QStringLiteral("李 a1"), kDigest,
                                 kRecord, QStringLiteral("SN1"));
    QCOMPARE(desk::InterpretUploadResult(client->get(upload)), UploadAnswer::Stored);
    // Escapes that QUrl would rewrite, and a stray '%'.
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/echo?text=%7e%41|%zz")))), QByteArray("~A|%zz"));

    const QByteArray digest = Bytes(kDigest);
    // The name goes out as UTF-8 percent escapes with '+' for the space and %31 for the digit, '|'
    // in the record stays unescaped, and the echo target arrives with its odd escapes untouched.
    QCOMPARE(service.requestTargets(),
             QList<QByteArray>({"/probe", "/", "/checklogin?username=%E6%9D%8E+a%31&password=" + digest + "&sn=SN1",
                                "/attendance?company=%E6%BC%94%E7%A4%BA%E5%85%AC%E5%8F%B8&username=%E6%9D%8E+a%31"
                                "&password=" +
                                    digest + "&record=15|2014|3|7|8|5|9&sn=SN1",
                                "/echo?text=%7e%41|%zz"}));
    // Only the upload added a record; the login and the echo stored nothing.
    QCOMPARE(service.records(), QStringList({kRecord}));
  }

  // The client escapes space, CR, LF and the 0x80 byte and drops the fragment, so the CRLF cannot
  // start a header of its own; the ':' stays as it is.
  void unsendableBytesAreEscaped() {
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const auto client = desk::MakeHttpClient();
    QVERIFY(client->get(Bytes(service.url(QStringLiteral("/echo?text=a b\r\nX: y"))) + "\x80#fragment"));
    QCOMPARE(service.requestTargets(), QList<QByteArray>({"/echo?text=a%20b%0D%0AX:%20y%80"}));
  }

  // Each row starts the service with the given arguments and sends one login; the fault options
  // force the answers InterpretLoginReply must map.
  void loginAnswers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<LoginAnswer>("answer");
    const QStringList serial = {QStringLiteral("--serial"), QStringLiteral("SN1")};
    QTest::newRow("accepted") << serial << kDigest << "SN1" << LoginAnswer::Accepted;
    QTest::newRow("1 CRLF accepted") << (serial + QStringList{"--fault", "login-newline"}) << kDigest << "SN1"
                                     << LoginAnswer::Accepted;
    QTest::newRow("wrong password") << serial << desk::PasswordDigest(QStringLiteral("x")) << "SN1"
                                    << LoginAnswer::WrongCredentials;
    // The service accepts only SN1, so a correct login from SN2 is a device not accepted.
    QTest::newRow("clock not accepted") << serial << kDigest << "SN2" << LoginAnswer::DeviceNotAccepted;
    QTest::newRow("service says -1") << (serial + QStringList{"--fault", "login=-1"}) << kDigest << "SN1"
                                     << LoginAnswer::WrongCredentials;
    QTest::newRow("service says -2") << (serial + QStringList{"--fault", "login=-2"}) << kDigest << "SN1"
                                     << LoginAnswer::DeviceNotAccepted;
    QTest::newRow("service says something else")
        << (serial + QStringList{"--fault", "login=ok"}) << kDigest << "SN1" << LoginAnswer::Unexpected;
    // slow=60000 answers long after the 2000 ms time-out set in loginAnswers, so the client gives
    // up and the login reads as a network failure.
    QTest::newRow("service slower than the time-out")
        << (serial + QStringList{"--fault", "slow=60000"}) << kDigest << "SN1" << LoginAnswer::NetworkFailure;
  }

  void loginAnswers() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(QString, serial);
    QFETCH(LoginAnswer, answer);
    DeskServiceProcess service(arguments);
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    HttpClientOptions options = desk::AttendanceClientOptions();
    options.timeoutMs = 2000;  // generous on a loaded machine; the slow row waits it out
    const QByteArray login =
        desk::BuildLoginRequest(service.url(QStringLiteral("/checklogin")), QStringLiteral("demo"), password, serial);
    QCOMPARE(desk::InterpretLoginReply(desk::MakeHttpClient(options)->get(login)), answer);
  }

  // ClosedPort makes the connection be refused at once, which maps to the same NetworkFailure as a
  // time-out.
  void loginWithoutService() {
    const QByteArray login = desk::BuildLoginRequest(QStringLiteral("http://127.0.0.1:%1/checklogin").arg(ClosedPort()),
                                                     QStringLiteral("demo"), kDigest, QStringLiteral("SN1"));
    QCOMPARE(desk::InterpretLoginReply(desk::MakeHttpClient(desk::AttendanceClientOptions())->get(login)),
             LoginAnswer::NetworkFailure);
  }

  // Each row sends the same upload three times on one client; `stored` is the number of rows the
  // service holds afterwards.
  void uploadAnswers_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<UploadAnswer>>("answers");  // for the same record sent three times
    QTest::addColumn<int>("stored");
    using A = UploadAnswer;
    // Without --duplicate-answer, a record already held still reads as Stored, and the service
    // keeps a single row.
    QTest::newRow("stored, then held already") << QStringList() << QList<A>{A::Stored, A::Stored, A::Stored} << 1;
    QTest::newRow("duplicate answered 0")
        << QStringList{"--duplicate-answer", "0"} << QList<A>{A::Stored, A::NotStored, A::NotStored} << 1;
    // Only the first answer is bent: "1" and a bare LF reads as NotStored even though the service
    // stored the record, while the next two, answered normally, read as Stored.
    QTest::newRow("1 LF is not stored for the program")
        << QStringList{"--fault", "upload-newline"} << QList<A>{A::NotStored, A::Stored, A::Stored} << 1;
    QTest::newRow("-3 from the second") << QStringList{"--fault", "upload-fail-from=2"}
                                        << QList<A>{A::Stored, A::Failure, A::Failure} << 1;
    // The service answers 0 to every upload and stores none of them.
    QTest::newRow("0 from the first") << QStringList{"--fault", "upload-other-from=1"}
                                      << QList<A>{A::NotStored, A::NotStored, A::NotStored} << 0;
    // The first answer is the given odd text and reads as NotStored; after it the service answers
    // normally, so the record it stored meanwhile reads as Stored.
    QTest::newRow("one odd answer") << QStringList{"--fault", "upload-answer=1,-3\n"}
                                    << QList<A>{A::NotStored, A::Stored, A::Stored} << 1;
    // A dropped connection reads as Failure, not NotStored; the first send had already stored the
    // record.
    QTest::newRow("connection dropped") << QStringList{"--fault", "upload-drop-from=2"}
                                        << QList<A>{A::Stored, A::Failure, A::Failure} << 1;
    // An HTTP 500 reads as Failure whatever its body, and nothing is stored.
    QTest::newRow("HTTP 500") << QStringList{"--fault", "upload-status-from=1,500"}
                              << QList<A>{A::Failure, A::Failure, A::Failure} << 0;
    // From the third send the service answers nothing, so the 2000 ms time-out ends that send as
    // Failure.
    QTest::newRow("no answer at all") << QStringList{"--fault", "upload-silent-from=3"}
                                      << QList<A>{A::Stored, A::Stored, A::Failure} << 1;
  }

  void uploadAnswers() {
    QFETCH(QStringList, arguments);
    QFETCH(QList<UploadAnswer>, answers);
    QFETCH(int, stored);
    // The row's arguments come first and --serial SN1 is added after them in every row.
    DeskServiceProcess service(arguments + QStringList{QStringLiteral("--serial"), QStringLiteral("SN1")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    HttpClientOptions options = desk::AttendanceClientOptions();
    options.timeoutMs = 2000;
    const auto client = desk::MakeHttpClient(options);
    for (const UploadAnswer expected : answers) {
      QCOMPARE(desk::InterpretUploadResult(client->get(UploadFor(service))), expected);
    }
    QCOMPARE(service.records().size(), stored);
  }

  void uploadRefusals_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray digest = Bytes(kDigest);
    // Encoded the same way the upload builder encodes the company, so only the field under test
    // differs from a valid upload.
    const QByteArray company = desk::EncodeQueryValue(kCompany);
    QTest::newRow("wrong company") << ("/attendance?company=X&username=demo&password=" + digest +
                                       "&record=1|2014|3|7|8|5|9&sn=SN1")
                                   << QByteArray("-1");
    QTest::newRow("wrong digest") << ("/attendance?company=" + company +
                                      "&username=demo&password=0&record=1|2014|3|7|8|5|9&sn=SN1")
                                  << QByteArray("-1");
    QTest::newRow("serial not accepted") << ("/attendance?company=" + company + "&username=demo&password=" + digest +
                                             "&record=1|2014|3|7|8|5|9&sn=SN9")
                                         << QByteArray("-2");
    QTest::newRow("record not understood")
        << ("/attendance?company=" + company + "&username=demo&password=" + digest + "&record=1|2014|2|30|8|5|9&sn=SN1")
        << QByteArray("0");
    // The service decodes %7C to '|' before reading the record, so the escaped form is stored and
    // answered 1.
    QTest::newRow("record %7C-escaped still read")
        << ("/attendance?company=" + company + "&username=demo&password=" + digest +
            "&record=1%7C2014%7C3%7C7%7C8%7C5%7C9&sn=SN1")
        << QByteArray("1");
  }

  void uploadRefusals() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, answer);
    DeskServiceProcess service({QStringLiteral("--serial"), QStringLiteral("SN1")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    // The target is appended to the base URL as written, so the escapes in each row reach the
    // service unchanged.
    QCOMPARE(desk::MakeHttpClient()->get(Bytes(service.baseUrl()) + target), std::optional<QByteArray>(answer));
  }

  // probe-zero makes /probe answer "0"; ProbeSaysAvailable must read that as unavailable.
  void probeAnswers() {
    DeskServiceProcess zero({QStringLiteral("--fault"), QStringLiteral("probe-zero")});
    QVERIFY2(zero.started(), qPrintable(zero.errorText()));
    QCOMPARE(desk::HttpGetText(zero.url(QStringLiteral("/probe"))), QStringLiteral("0"));
    QVERIFY(!desk::ProbeSaysAvailable(desk::HttpGetText(zero.url(QStringLiteral("/probe")))));
    // An empty body is an answer, not a failure.
    QCOMPARE(desk::HttpGetText(zero.url(QStringLiteral("/echo?text="))), QString());
  }

  // Every row must make HttpGetText return "0", the same text a service answering 0 gives; SERVICE
  // and SLOW are placeholders for base URLs known only once the services start.
  void httpGetTextFailures_data() {
    QTest::addColumn<QString>("url");
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
    QTest::newRow("empty") << QString();
    QTest::newRow("no scheme") << "127.0.0.1/probe";
    QTest::newRow("not http") << "ftp://127.0.0.1/probe";
    QTest::newRow("no host") << "http:///probe";
    QTest::newRow("port out of range") << "http://127.0.0.1:65536/";
    QTest::newRow("user in the address") << "http://user@127.0.0.1/";
    QTest::newRow("blank host") << "http:// /";
    QTest::newRow("nothing listening") << closed + "/probe";
    QTest::newRow("missing page (404)") << "SERVICE/nothing-here";
    QTest::newRow("server error (500)") << "SERVICE/status?code=500";
    QTest::newRow("redirect not followed") << "SERVICE/member";
    QTest::newRow("slower than the time-out") << "SLOW/probe";
  }

  void httpGetTextFailures() {
    QFETCH(QString, url);
    DeskServiceProcess service;
    // Both services start for every row, including rows that use neither of them.
    DeskServiceProcess slow({QStringLiteral("--fault"), QStringLiteral("slow=60000")});
    QVERIFY(service.started() && slow.started());
    url.replace(QStringLiteral("SERVICE"), service.baseUrl());
    url.replace(QStringLiteral("SLOW"), slow.baseUrl());
    // A 300 ms time-out, so the slow row fails quickly; every failure comes back as "0".
    QCOMPARE(desk::HttpGetText(url, 300), QStringLiteral("0"));
  }

  // /echo's framing parameter chooses Content-Length, chunked, or a body that ends with the close.
  void bodyFramings_data() {
    QTest::addColumn<QString>("framing");
    QTest::newRow("Content-Length") << "length";
    QTest::newRow("chunked") << "chunked";
    QTest::newRow("until close") << "close";
  }

  void bodyFramings() {
    QFETCH(QString, framing);
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const auto client = desk::MakeHttpClient();
    const QString text = QStringLiteral("hello, chunked world 你好");
    const QByteArray url =
        Bytes(service.url(QStringLiteral("/echo?text="))) + desk::EncodeQueryValue(text) + "&framing=" + Bytes(framing);
    QCOMPARE(client->get(url), std::optional<QByteArray>(Bytes(text)));
    // The connection goes on after a framed body, and starts anew after one
    // that ran to the close.
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/connection")))),
             std::optional<QByteArray>(framing == u"close" ? "1" : "2"));
  }

  // drop-after makes the service close the kept connection after answering; the next get must open
  // a new connection, whose count starts at 1, and the one after must reuse it.
  void keptConnectionClosedByTheServerIsReplaced() {
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const auto client = desk::MakeHttpClient();
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/echo?text=a&framing=drop-after")))),
             std::optional<QByteArray>("a"));
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/connection")))), std::optional<QByteArray>("1"));
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/connection")))), std::optional<QByteArray>("2"));
  }

  // The attendance options keep cookies and a plain client does not; /cookies answers with the
  // Cookie header the request carried.
  void cookiesKeptPerClient() {
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const QByteArray login =
        desk::BuildLoginRequest(service.url(QStringLiteral("/checklogin")), QStringLiteral("demo"), kDigest, {});
    const QByteArray cookies = Bytes(service.url(QStringLiteral("/cookies")));

    const auto first = desk::MakeHttpClient(desk::AttendanceClientOptions());
    const auto second = desk::MakeHttpClient(desk::AttendanceClientOptions());
    const auto forgetful = desk::MakeHttpClient();
    QCOMPARE(first->get(login), std::optional<QByteArray>("1"));
    QCOMPARE(forgetful->get(login), std::optional<QByteArray>("1"));
    const std::optional<QByteArray> sent = first->get(cookies);
    QVERIFY(sent && sent->startsWith("DESKAUTH="));
    QCOMPARE(first->get(cookies), sent);
    // `second` never logged in, and `forgetful` received the cookie but did not keep it, so both
    // send none.
    QCOMPARE(second->get(cookies), std::optional<QByteArray>(""));
    QCOMPARE(forgetful->get(cookies), std::optional<QByteArray>(""));
  }

  void headersOfTheAttendanceClient() {
    // As they go on the wire: the attendance client's, and none of the
    // library's own Accept for a plain client.
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    // /headers lists each request header as a lower-case name, a colon, the value and a newline.
    const QByteArray headers = Bytes(service.url(QStringLiteral("/headers")));
    const std::optional<QByteArray> attendance = desk::MakeHttpClient(desk::AttendanceClientOptions())->get(headers);
    QVERIFY(attendance);
    QVERIFY2(attendance->contains("accept: text/html, */*\n"), attendance->constData());
    QVERIFY2(
        attendance->contains("user-agent: Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; .NET CLR 2.0.50727)\n"),
        attendance->constData());
    const std::optional<QByteArray> plain = desk::MakeHttpClient()->get(headers);
    QVERIFY(plain);
    QVERIFY2(!plain->contains("accept:"), plain->constData());
    QVERIFY2(plain->contains("user-agent: memberdesk/1.0\n"), plain->constData());

    const HttpClientOptions options = desk::AttendanceClientOptions();
    QCOMPARE(options.accept, QByteArray("text/html, */*"));
    QCOMPARE(options.userAgent, QByteArray("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; .NET CLR 2.0.50727)"));
    QVERIFY(options.keepCookies);
    // The attendance options wait 30000 ms, where the tests above shorten the wait to 2000 ms or
    // less.
    QCOMPARE(options.timeoutMs, 30000);
  }

  // slow=300 keeps the first get waiting; the single-shot timer fires during that wait, so get
  // must run an event loop while it waits.
  void eventLoopRunsWhileWaiting() {
    DeskServiceProcess service({QStringLiteral("--fault"), QStringLiteral("slow=300")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    const auto client = desk::MakeHttpClient();
    bool timerFired = false;
    std::optional<std::optional<QByteArray>> nested;
    QTimer::singleShot(0, this, [&] {
      timerFired = true;
      // A handler that runs during the wait cannot use the busy client.
      nested = client->get(Bytes(service.url(QStringLiteral("/probe"))));
    });
    // The outer get still gets its "1"; the nested get came back empty at once and sent nothing,
    // so the service logged one target.
    QCOMPARE(client->get(Bytes(service.url(QStringLiteral("/probe")))), std::optional<QByteArray>("1"));
    QVERIFY(timerFired);
    QVERIFY(nested.has_value());
    QVERIFY(!nested->has_value());
    QCOMPARE(service.requestTargets().size(), 1);
  }

  // The timer destroys the client from inside its own wait; the waiting get must end with an empty
  // result instead of waiting out the slow service.
  void clientDestroyedWhileWaiting() {
    DeskServiceProcess service({QStringLiteral("--fault"), QStringLiteral("slow=60000")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    std::unique_ptr<HttpClient> client = desk::MakeHttpClient();
    HttpClient* const raw = client.get();
    QTimer::singleShot(0, this, [&] { client.reset(); });
    QCOMPARE(raw->get(Bytes(service.url(QStringLiteral("/probe")))), std::optional<QByteArray>());
    QVERIFY(!client);
  }

  // Without the test authority from ca.pem the certificate chain is not accepted, so only the
  // client given extraCaCertificatesPem gets "1".
  void httpsVerifiesTheCertificate() {
    const QString tls = QStringLiteral(TLS_DIRECTORY);
    DeskServiceProcess service({QStringLiteral("--tls-cert"), tls + QStringLiteral("/server.pem"),
                                QStringLiteral("--tls-key"), tls + QStringLiteral("/server.key")});
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    QVERIFY(service.baseUrl().startsWith(QStringLiteral("https://")));
    const QByteArray probe = Bytes(service.url(QStringLiteral("/probe")));

    HttpClientOptions trusting;
    trusting.extraCaCertificatesPem = ReadAll(tls + QStringLiteral("/ca.pem"));
    QVERIFY(!trusting.extraCaCertificatesPem.isEmpty());
    QCOMPARE(desk::MakeHttpClient(trusting)->get(probe), std::optional<QByteArray>("1"));
    // Without the test authority the certificate is not trusted.
    QCOMPARE(desk::MakeHttpClient()->get(probe), std::optional<QByteArray>());
    // HttpGetText takes no extra authority, so the refused certificate makes it report "0" like
    // any other failure.
    QCOMPARE(desk::HttpGetText(QString::fromUtf8(probe)), QStringLiteral("0"));
  }

  void throughAProxy_data() {
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("proxyUser");      // empty: none in the proxy address
    QTest::addColumn<bool>("proxyWantsLogin");   // the proxy asks for user "desk", password "s3cret"
    QTest::addColumn<bool>("serviceInNoProxy");  // no_proxy names the service's host
    QTest::addColumn<bool>("answered");
    // Columns: TLS service, user written into the proxy address, whether the proxy demands
    // desk/s3cret, whether no_proxy names the service, and whether the upload gets through.
    QTest::newRow("http_proxy") << false << "" << false << false << true;
    QTest::newRow("credentials in http_proxy") << false << "desk" << true << false << true;
    QTest::newRow("proxy wants credentials, none given") << false << "" << true << false << false;
    QTest::newRow("wrong credentials") << false << "other" << true << false << false;
    QTest::newRow("service named in no_proxy") << false << "" << true << true << true;
    QTest::newRow("https through https_proxy") << true << "desk" << true << false << true;
  }

  void throughAProxy() {
    QFETCH(bool, tls);
    QFETCH(QString, proxyUser);
    QFETCH(bool, proxyWantsLogin);
    QFETCH(bool, serviceInNoProxy);
    QFETCH(bool, answered);
    // --serial SN1 so an upload that reaches the service is stored and answered "1".
    DeskServiceProcess service(ServiceArguments(tls, {QStringLiteral("--serial"), QStringLiteral("SN1")}));
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    testsupport::ProxyStandIn proxy;
    QVERIFY(proxy.listening());
    if (proxyWantsLogin) proxy.requireCredentials("desk", "s3cret");
    // With a non-empty user the address carries user and password "s3cret"; "other" gives the
    // proxy a login it refuses.
    const QByteArray proxyAddress = proxy.address(proxyUser, QStringLiteral("s3cret")).toUtf8();
    ProxyEnvironment environment({{tls ? "https_proxy" : "http_proxy", proxyAddress},
                                  {"no_proxy", serviceInNoProxy ? QByteArray("localhost,127.0.0.1") : QByteArray()}});

    HttpClientOptions options = desk::AttendanceClientOptions();
    options.timeoutMs = 5000;
    options.extraCaCertificatesPem = ReadAll(QStringLiteral(TLS_DIRECTORY "/ca.pem"));
    const QByteArray upload = UploadFor(service);
    const std::optional<QByteArray> reply = desk::MakeHttpClient(options)->get(upload);
    QCOMPARE(reply, answered ? std::optional<QByteArray>("1") : std::nullopt);
    QCOMPARE(service.records(), answered ? QStringList{kRecord} : QStringList{});

    const QByteArray authority = service.baseUrl().section(u'/', 2, 2).toUtf8();
    if (serviceInNoProxy) {
      QVERIFY(proxy.requestLines().isEmpty());
    } else if (tls) {
      QVERIFY(proxy.requestLines().contains("CONNECT " + authority + " HTTP/1.1"));
    } else {
      // The request target reaches the proxy, and through it the service,
      // byte for byte.
      QVERIFY(!proxy.requestLines().isEmpty());
      // Through a plain HTTP proxy the request line carries the whole absolute URL as its target.
      QCOMPARE(proxy.requestLines().last(), "GET " + upload + " HTTP/1.1");
    }
    if (answered && !serviceInNoProxy) {
      QCOMPARE(service.requestTargets().value(0), upload.mid(upload.indexOf('/', 8)));
    }
    if (proxyWantsLogin && answered && !serviceInNoProxy) {
      // Basic authorization is the Base64 of "user:password".
      QCOMPARE(proxy.authorizations().last(), "Basic " + QByteArray("desk:s3cret").toBase64());
    }
  }

  // A proxy that wants a login the environment does not give (or gives
  // wrong): the operator's answer, asked through the message seam when the
  // client has an owner for the question, and kept for the session.
  void proxyLoginFromTheOperator_data() {
    // Columns: TLS service, user written into the proxy address, whether the client has an owner
    // so it may ask, whether the operator answers, and whether the probe gets through.
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("userInAddress");  // empty: none; its password is always "s3cret"
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<bool>("operatorAnswers");  // "desk", "s3cret"; else Cancel
    QTest::addColumn<bool>("answered");
    QTest::newRow("no login in the address") << false << "" << true << true << true;
    QTest::newRow("wrong login in the address") << false << "other" << true << true << true;
    QTest::newRow("https through CONNECT") << true << "" << true << true << true;
    QTest::newRow("the operator cancels") << false << "" << true << false << false;
    QTest::newRow("no owner: nobody asked") << false << "" << false << true << false;
  }

  void proxyLoginFromTheOperator() {
    QFETCH(bool, tls);
    QFETCH(QString, userInAddress);
    QFETCH(bool, mayAsk);
    QFETCH(bool, operatorAnswers);
    QFETCH(bool, answered);
    // Answers are kept in this session singleton across clients, so it is cleared here and again
    // at the end so that no row sees another row's answer.
    desk::ProxyLoginSession::instance().clear();
    DeskServiceProcess service(ServiceArguments(tls));
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    testsupport::ProxyStandIn proxy;
    QVERIFY(proxy.listening());
    proxy.requireCredentials("desk", "s3cret");
    ProxyEnvironment environment(
        {{tls ? "https_proxy" : "http_proxy", proxy.address(userInAddress, QStringLiteral("s3cret")).toUtf8()}});
    testsupport::RecordingSink sink;
    // The recording sink answers once with desk/s3cret; with no answer queued, the question ends
    // as a Cancel.
    if (operatorAnswers) sink.proxyAnswers = {desk::ProxyCredentials{QStringLiteral("desk"), QStringLiteral("s3cret")}};
    QObject owner;

    HttpClientOptions options;
    options.timeoutMs = 5000;
    options.extraCaCertificatesPem = ReadAll(QStringLiteral(TLS_DIRECTORY "/ca.pem"));
    // Without an owner the client has nobody to ask, so the proxy's refusal is final.
    options.proxyLoginOwner = mayAsk ? &owner : nullptr;
    const QByteArray probe = Bytes(service.url(QStringLiteral("/probe")));
    QCOMPARE(desk::MakeHttpClient(options)->get(probe), answered ? std::optional<QByteArray>("1") : std::nullopt);
    QCOMPARE(sink.proxyQuestions.size(), mayAsk ? 1 : 0);
    if (mayAsk) {
      QCOMPARE(sink.proxyQuestions[0].proxyHost, QStringLiteral("127.0.0.1"));
      QCOMPARE(sink.proxyQuestions[0].owner, &owner);
      // `refused` is set when the address already gave credentials and the proxy turned them down.
      QCOMPARE(sink.proxyQuestions[0].refused, !userInAddress.isEmpty());
    }
    if (!answered) return;
    QCOMPARE(proxy.authorizations().last(), "Basic " + QByteArray("desk:s3cret").toBase64());

    // A later client of the session, one that may not ask, gets through with
    // the same answer, and nobody is asked again.
    options.proxyLoginOwner = nullptr;
    QCOMPARE(desk::MakeHttpClient(options)->get(probe), std::optional<QByteArray>("1"));
    QCOMPARE(sink.proxyQuestions.size(), 1);
    desk::ProxyLoginSession::instance().clear();
  }

  // Masks the value of each query parameter whose name contains "password" or ends in "pwd", in
  // any case, leaves "pw" alone, and drops user:password@ from the authority only.
  void loggedTargetHidesPasswords_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("login check") << QByteArray("http://s/checklogin?username=a&password=0cc175b9&sn=SN1")
                                 << QByteArray("http://s/checklogin?username=a&password=***&sn=SN1");
    QTest::newRow("upload") << QByteArray("http://s/u?company=c&username=a&password=0cc1&record=1|2014&sn=S")
                            << QByteArray("http://s/u?company=c&username=a&password=***&record=1|2014&sn=S");
    QTest::newRow("any case, pwd") << QByteArray("http://s/x?PassWord=a&userpwd=b&pw=c")
                                   << QByteArray("http://s/x?PassWord=***&userpwd=***&pw=c");
    QTest::newRow("login in the address")
        << QByteArray("http://user:secret@s:8080/p?q=1") << QByteArray("http://s:8080/p?q=1");
    QTest::newRow("@ later in the path kept") << QByteArray("http://s/a@b") << QByteArray("http://s/a@b");
    QTest::newRow("nothing to hide") << QByteArray("http://s/probe") << QByteArray("http://s/probe");
  }

  void loggedTargetHidesPasswords() {
    QFETCH(QByteArray, url);
    QFETCH(QByteArray, logged);
    QCOMPARE(desk::LoggedTarget(url), logged);
  }

  // The start-up probe follows http_proxy too: the proxy sees the absolute URL and the probe still
  // answers "1".
  void startUpProbeThroughAProxy() {
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    testsupport::ProxyStandIn proxy;
    QVERIFY(proxy.listening());
    const QString probe = service.url(QStringLiteral("/probe"));
    {
      ProxyEnvironment environment({{"http_proxy", proxy.address().toUtf8()}});
      QCOMPARE(desk::HttpGetText(probe), QStringLiteral("1"));
    }
    // Exactly one request line, so the probe went through the proxy once and made no second
    // attempt.
    QCOMPARE(proxy.requestLines(), QList<QByteArray>{"GET " + probe.toUtf8() + " HTTP/1.1"});
    // A proxy that is not there is a failed probe.
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort());
    ProxyEnvironment gone({{"http_proxy", closed.toUtf8()}});
    // With http_proxy pointing at a closed port the probe fails within the 2000 ms wait and
    // reports "0".
    QCOMPARE(desk::HttpGetText(probe, 2000), QStringLiteral("0"));
  }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "test_http_client.moc"
