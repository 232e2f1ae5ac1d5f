// SPDX-License-Identifier: MIT
// memberdesk behind a proxy that asks for a login, with a service host that
// only the proxy reaches: the start-up probe and the embedded browser's page
// both go through, with the login from the environment or, without one, from
// the operator, asked once. The proxy's password goes nowhere else.
//
// The browser reads the proxy variables once, when it starts, so each case
// runs in a process of its own (the test's name is given on the command
// line; see CMakeLists.txt).
#include "app/desk_program.h"
#include "desk/config.h"
#include "desk/log.h"
#include "desk/proxy_login.h"
#include "desk/ui/main_window.h"
#include "deskservice_process.h"
#include "file_contents.h"
#include "proxy_environment.h"
#include "proxy_stand_in.h"
#include "recording_sink.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <memory>

using testsupport::ProxyEnvironment;
using testsupport::RecordingSink;

namespace {

constexpr int kPageBoundMs = 30000;
// Known to the proxy alone.
const QString kServiceHost = QStringLiteral("memberdesk-service.test");
const QByteArray kProxyUser = "desk";
const QByteArray kProxyPassword = "pr0xy-s3cret";

}  // namespace

class TstProxyLogin : public QObject {
  Q_OBJECT

  std::unique_ptr<DeskServiceProcess> service_;
  std::unique_ptr<testsupport::ProxyStandIn> proxy_;
  QTemporaryDir exeDir_;

  // The demo service's address as the proxy knows it.
  QString serviceUrl(const QString& path) const {
    QString url = service_->url(path);
    return url.replace(QStringLiteral("127.0.0.1"), kServiceHost);
  }

  // Starts the program's window through the proxy and waits for its first
  // page; true when the member page loaded.
  bool startAndLoad(std::unique_ptr<app::DeskProgram>& program) {
    QFile config(QDir(exeDir_.path()).filePath(QStringLiteral("config.ini")));
    if (!config.open(QIODevice::WriteOnly)) return false;
    config.write("[System]\r\nUrl=" + serviceUrl(QStringLiteral("/member?demo=1")).toUtf8() +
                 "\r\nHttpCheckUrl=" + serviceUrl(QStringLiteral("/probe")).toUtf8() + "\r\n");
    config.close();
    program = std::make_unique<app::DeskProgram>(exeDir_.path());
    desk::TForm1& form = program->mainWindow();
    QSignalSpy loaded(form.WebBrowser, &QWebEngineView::loadFinished);
    form.show();
    form.FormCreate();
    if (loaded.isEmpty() && !loaded.wait(kPageBoundMs)) return false;
    return form.WebBrowser->title() == QStringLiteral("会员管理系统 - 会员");
  }

  // The proxy let the browser's request for the page through with this login.
  bool pageRequestCarried(const QByteArray& user, const QByteArray& password) const {
    const QByteArray pageRequest = "GET " + serviceUrl(QStringLiteral("/member?demo=1")).toUtf8() + " HTTP/1.1";
    const QByteArray login = "Basic " + (user + ':' + password).toBase64();
    for (qsizetype i = 0; i < proxy_->requestLines().size(); ++i) {
      if (proxy_->requestLines()[i] == pageRequest && proxy_->authorizations()[i] == login) return true;
    }
    return false;
  }

  // Neither config.ini nor the log holds the proxy's password.
  void passwordKeptOutOfFiles() const {
    const QByteArray config = testsupport::FileContents(QDir(exeDir_.path()).filePath(QStringLiteral("config.ini")));
    QVERIFY(!config.isEmpty());
    QVERIFY(!config.contains(kProxyPassword));
    const QByteArray log = testsupport::FileContents(QDir(exeDir_.path()).filePath(QStringLiteral("memberdesk.log")));
    QVERIFY(log.contains("proxy 127.0.0.1 asks for a login"));
    QVERIFY(!log.contains(kProxyPassword));
    QVERIFY(!log.contains(QByteArray(kProxyUser + ':' + kProxyPassword).toBase64()));
  }

 private slots:
  void initTestCase() {
    QVERIFY(exeDir_.isValid());
    service_ = std::make_unique<DeskServiceProcess>();
    QVERIFY2(service_->started(), qPrintable(service_->errorText()));
    proxy_ = std::make_unique<testsupport::ProxyStandIn>();
    QVERIFY(proxy_->listening());
    proxy_->requireCredentials(kProxyUser, kProxyPassword);
    proxy_->addHost(kServiceHost, QStringLiteral("127.0.0.1"));
  }

  void cleanupTestCase() { service_.reset(); }

  // http_proxy=http://desk:pr0xy-s3cret@proxy:port: nobody is asked.
  void loginFromTheEnvironment() {
    const ProxyEnvironment environment(
        {{"http_proxy",
          proxy_->address(QString::fromLatin1(kProxyUser), QString::fromLatin1(kProxyPassword)).toUtf8()}});
    RecordingSink sink;
    std::unique_ptr<app::DeskProgram> program;
    QVERIFY(startAndLoad(program));
    QCOMPARE(program->mainWindow().WebBrowser->url(), QUrl(serviceUrl(QStringLiteral("/member?demo=1"))));
    QVERIFY(pageRequestCarried(kProxyUser, kProxyPassword));
    QCOMPARE(sink.proxyQuestions.size(), 0);
    QCOMPARE(sink.texts(), QStringList());
    program.reset();
    passwordKeptOutOfFiles();
  }

  // http_proxy without a login: the operator is asked once, at the start-up
  // probe, in a question owned by the main window; the page then loads with
  // the same answer.
  void loginFromTheOperator() {
    const ProxyEnvironment environment({{"http_proxy", proxy_->address().toUtf8()}});
    RecordingSink sink;
    sink.proxyAnswers = {desk::ProxyCredentials{QString::fromLatin1(kProxyUser), QString::fromLatin1(kProxyPassword)}};
    std::unique_ptr<app::DeskProgram> program;
    QVERIFY(startAndLoad(program));
    QVERIFY(pageRequestCarried(kProxyUser, kProxyPassword));
    QCOMPARE(sink.proxyQuestions.size(), 1);
    QCOMPARE(sink.proxyQuestions[0].owner, &program->mainWindow());
    QCOMPARE(sink.proxyQuestions[0].proxyHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(sink.proxyQuestions[0].refused, false);
    program.reset();
    passwordKeptOutOfFiles();
  }

  // The operator's question comes from the browser too, when the page is
  // the first to meet the proxy (here the probe is answered without it).
  // Cancel leaves the page with the proxy's refusal, and nobody is asked
  // again.
  void browserAsksAndCancelLeavesTheRefusal() {
    const ProxyEnvironment environment({{"http_proxy", proxy_->address().toUtf8()}});
    desk::ProxyLoginSession::instance().clear();
    RecordingSink sink;
    QFile config(QDir(exeDir_.path()).filePath(QStringLiteral("config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[System]\r\nUrl=" + serviceUrl(QStringLiteral("/member?demo=1")).toUtf8() + "\r\n");
    config.close();
    desk::DeskEnvironment deskEnvironment;
    deskEnvironment.exeDir = exeDir_.path();
    deskEnvironment.probe = [](const QString&) { return QStringLiteral("1"); };
    desk::TForm1 form(deskEnvironment);
    QSignalSpy loaded(form.WebBrowser, &QWebEngineView::loadFinished);
    form.show();
    form.FormCreate();
    QVERIFY(loaded.wait(kPageBoundMs));
    QCOMPARE(sink.proxyQuestions.size(), 1);
    QCOMPARE(sink.proxyQuestions[0].owner, &form);
    QVERIFY(form.WebBrowser->title() != QStringLiteral("会员管理系统 - 会员"));
    QVERIFY(!proxy_->authorizations().contains("Basic " + (kProxyUser + ':' + kProxyPassword).toBase64()));

    // A second load meets the proxy again; the operator said no already.
    loaded.clear();
    form.WebBrowser->reload();
    QVERIFY(loaded.wait(kPageBoundMs));
    QCOMPARE(sink.proxyQuestions.size(), 1);
  }
};

int main(int argc, char* argv[]) {
  app::DeskApplication application(argc, argv);
  TstProxyLogin test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_proxy_login.moc"
