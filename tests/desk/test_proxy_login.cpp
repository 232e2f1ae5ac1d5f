// SPDX-License-Identifier: MIT
// A proxy that asks for a login: the proxy and its credentials as the
// environment gives them (picked and decoded as the HTTP client does), and the
// order in which a request answers the proxy: the environment's, the
// operator's of this session, the operator asked; Cancel is final for the
// session.
#include "desk/proxy_login.h"
#include "proxy_environment.h"
#include "recording_sink.h"

#include <QTest>

using desk::ProxyChallenge;
using desk::ProxyCredentials;
using desk::ProxyLoginSession;
using testsupport::ProxyEnvironment;
using testsupport::RecordingSink;

Q_DECLARE_METATYPE(std::optional<ProxyCredentials>)

namespace {

using Variables = QList<QPair<const char*, QByteArray>>;

const ProxyCredentials kFromEnvironment{QStringLiteral("desk"), QStringLiteral("s3cret")};
const ProxyCredentials kTyped{QStringLiteral("前台"), QStringLiteral("p@ss:word")};
const ProxyCredentials kTypedAgain{QStringLiteral("desk2"), QStringLiteral("other")};

}  // namespace

class ProxyLoginTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { ProxyLoginSession::instance().clear(); }
  void cleanupTestCase() { ProxyLoginSession::instance().clear(); }

  void addressForTheScheme_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("http_proxy") << "http" << Variables{{"http_proxy", "http://a:1"}} << QByteArray("http://a:1");
    // libcurl never reads HTTP_PROXY.
    QTest::newRow("HTTP_PROXY ignored") << "http" << Variables{{"HTTP_PROXY", "http://a:1"}} << QByteArray();
    QTest::newRow("https_proxy") << "https" << Variables{{"https_proxy", "http://b:2"}, {"http_proxy", "http://a:1"}}
                                 << QByteArray("http://b:2");
    QTest::newRow("HTTPS_PROXY") << "HTTPS" << Variables{{"HTTPS_PROXY", "http://b:2"}} << QByteArray("http://b:2");
    QTest::newRow("all_proxy when the scheme's is empty")
        << "http" << Variables{{"http_proxy", ""}, {"all_proxy", "http://c:3"}, {"ALL_PROXY", "http://d:4"}}
        << QByteArray("http://c:3");
    QTest::newRow("ALL_PROXY last") << "https" << Variables{{"ALL_PROXY", "http://d:4"}} << QByteArray("http://d:4");
    QTest::newRow("none") << "http" << Variables{} << QByteArray();
  }

  void addressForTheScheme() {
    QFETCH(QString, scheme);
    QFETCH(Variables, variables);
    QFETCH(QByteArray, address);
    const ProxyEnvironment environment(variables);
    QCOMPARE(desk::EnvironmentProxyAddress(scheme), address);
  }

  void credentialsInTheAddress_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<std::optional<ProxyCredentials>>("credentials");
    QTest::addColumn<QString>("host");
    const auto login = [](const QString& user, const QString& password) {
      return std::optional(ProxyCredentials{user, password});
    };
    QTest::newRow("user and password") << QByteArray("http://desk:s3cret@proxy.example:3128") << login("desk", "s3cret")
                                       << "proxy.example";
    QTest::newRow("escaped @ and :") << QByteArray("http://desk%40corp:p%3Aw%40rd@proxy:3128")
                                     << login("desk@corp", "p:w@rd") << "proxy";
    QTest::newRow("UTF-8 escapes") << QByteArray("http://%E6%9D%8E:%E2%82%AC@proxy") << login("李", "€") << "proxy";
    QTest::newRow("plus stays a plus") << QByteArray("http://a+b:c+d@proxy") << login("a+b", "c+d") << "proxy";
    QTest::newRow("no scheme") << QByteArray("desk:s3cret@Proxy.Example:3128") << login("desk", "s3cret")
                               << "proxy.example";
    QTest::newRow("user without password") << QByteArray("http://desk@proxy") << login("desk", "") << "proxy";
    QTest::newRow("no login") << QByteArray("http://proxy:3128") << std::optional<ProxyCredentials>() << "proxy";
    QTest::newRow("IPv6 proxy") << QByteArray("http://u:p@[::1]:3128") << login("u", "p") << "::1";
    QTest::newRow("empty") << QByteArray() << std::optional<ProxyCredentials>() << "";
  }

  void credentialsInTheAddress() {
    QFETCH(QByteArray, address);
    QFETCH(std::optional<ProxyCredentials>, credentials);
    QFETCH(QString, host);
    QCOMPARE(desk::CredentialsInProxyAddress(address), credentials);
    QCOMPARE(desk::ProxyAddressHost(address), host);
    // Without the login, the rest of the address stays.
    if (credentials) QVERIFY(!desk::ProxyAddressWithoutLogin(address).contains('@'));
    if (credentials) QCOMPARE(desk::ProxyAddressHost(desk::ProxyAddressWithoutLogin(address)), host);
  }

  // The browser names the proxy it met; only an address that names the same
  // host gives its login, so a login never goes to another proxy.
  void environmentCredentialsForTheProxyMet_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("proxyHost");
    QTest::addColumn<Variables>("variables");
    QTest::addColumn<std::optional<ProxyCredentials>>("credentials");
    const std::optional<ProxyCredentials> none;
    const std::optional<ProxyCredentials> desk = kFromEnvironment;
    QTest::newRow("the scheme's proxy") << "http"
                                        << "proxy.example"
                                        << Variables{{"http_proxy", "http://desk:s3cret@proxy.example:3128"}} << desk;
    QTest::newRow("host in another case")
        << "http"
        << "PROXY.example" << Variables{{"http_proxy", "desk:s3cret@proxy.example"}} << desk;
    QTest::newRow("another host") << "http"
                                  << "other.example" << Variables{{"http_proxy", "http://desk:s3cret@proxy.example"}}
                                  << none;
    QTest::newRow("address without login")
        << "http"
        << "proxy.example" << Variables{{"http_proxy", "http://proxy.example"}} << none;
    QTest::newRow("named by another variable")
        << "https"
        << "proxy.example"
        << Variables{{"https_proxy", "http://other.example"}, {"all_proxy", "http://desk:s3cret@proxy.example"}}
        << desk;
  }

  void environmentCredentialsForTheProxyMet() {
    QFETCH(QString, scheme);
    QFETCH(QString, proxyHost);
    QFETCH(Variables, variables);
    QFETCH(std::optional<ProxyCredentials>, credentials);
    const ProxyEnvironment environment(variables);
    QCOMPARE(desk::EnvironmentCredentialsFor(scheme, proxyHost), credentials);
  }

  // Each row: what the proxy is answered each time it asks again, and which
  // questions the operator sees (refused or not).
  void answersInTurn_data() {
    QTest::addColumn<bool>("environmentLogin");
    QTest::addColumn<bool>("mayAsk");
    QTest::addColumn<QList<std::optional<ProxyCredentials>>>("typed");  // the operator's answers in turn
    QTest::addColumn<QList<std::optional<ProxyCredentials>>>("offered");
    QTest::addColumn<QList<bool>>("questionsRefused");
    using Answers = QList<std::optional<ProxyCredentials>>;
    const std::optional<ProxyCredentials> giveUp;
    QTest::newRow("environment, then the operator")
        << true << true << Answers{kTyped} << Answers{kFromEnvironment, kTyped, giveUp} << QList<bool>{true, true};
    QTest::newRow("no environment: the operator at once")
        << false << true << Answers{kTyped} << Answers{kTyped, giveUp} << QList<bool>{false, true};
    QTest::newRow("refused answer asked again")
        << false << true << Answers{kTyped, kTypedAgain} << Answers{kTyped, kTypedAgain, giveUp}
        << QList<bool>{false, true, true};
    QTest::newRow("Cancel") << false << true << Answers{giveUp} << Answers{giveUp, giveUp} << QList<bool>{false};
    QTest::newRow("not to ask") << true << false << Answers{kTyped} << Answers{kFromEnvironment, giveUp}
                                << QList<bool>{};
  }

  void answersInTurn() {
    QFETCH(bool, environmentLogin);
    QFETCH(bool, mayAsk);
    QFETCH(QList<std::optional<ProxyCredentials>>, typed);
    QFETCH(QList<std::optional<ProxyCredentials>>, offered);
    QFETCH(QList<bool>, questionsRefused);
    RecordingSink sink;
    sink.proxyAnswers = typed;
    QObject owner;
    ProxyChallenge challenge(QStringLiteral("proxy.example"),
                             environmentLogin ? std::optional(kFromEnvironment) : std::nullopt, &owner, mayAsk);
    QList<std::optional<ProxyCredentials>> answered;
    for (qsizetype ask = 0; ask < offered.size(); ++ask) answered.append(challenge.next());
    QCOMPARE(answered, offered);
    QList<bool> refused;
    for (const desk::ProxyLoginQuestion& question : sink.proxyQuestions) {
      QCOMPARE(question.proxyHost, QStringLiteral("proxy.example"));
      QCOMPARE(question.owner, &owner);
      refused.append(question.refused);
    }
    QCOMPARE(refused, questionsRefused);
  }

  // What the operator typed serves every later request of the session
  // without a question; after Cancel nobody is asked again.
  void sessionRemembers() {
    RecordingSink sink;
    sink.proxyAnswers = {kTyped};
    ProxyChallenge first(QStringLiteral("proxy.example"), std::nullopt, nullptr, true);
    QCOMPARE(first.next(), std::optional(kTyped));
    ProxyChallenge later(QStringLiteral("Proxy.Example"), std::nullopt, nullptr, false);
    QCOMPARE(later.next(), std::optional(kTyped));
    QCOMPARE(sink.proxyQuestions.size(), 1);

    ProxyChallenge other(QStringLiteral("other.example"), std::nullopt, nullptr, true);
    QCOMPARE(other.next(), std::nullopt);  // the operator cancels
    QVERIFY(ProxyLoginSession::instance().declined(QStringLiteral("other.example")));
    ProxyChallenge again(QStringLiteral("other.example"), std::nullopt, nullptr, true);
    QCOMPARE(again.next(), std::nullopt);
    QCOMPARE(sink.proxyQuestions.size(), 2);
  }

  void questionText() {
    QCOMPARE(desk::ProxyLoginQuestionText({QStringLiteral("proxy.example"), false, nullptr}),
             QStringLiteral("代理服务器 proxy.example 要求登录，请输入用户名和密码。"));
    QCOMPARE(desk::ProxyLoginQuestionText({QStringLiteral("proxy.example"), true, nullptr}),
             QStringLiteral("代理服务器 proxy.example 拒绝了用户名或密码，请重新输入。"));
  }
};

QTEST_GUILESS_MAIN(ProxyLoginTest)
#include "test_proxy_login.moc"
