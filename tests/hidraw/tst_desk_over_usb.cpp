// SPDX-License-Identifier: MIT
// memberdesk's main window with the USB reader alone: run inside
// with-hidraw, where /dev/hidraw0 is the reader simulator with the demo card
// and no serial port answers. The reader connects at start-up, and the
// member card read reaches the service's page.
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "desk/ui/main_window.h"
#include "desk_ui_support.h"
#include "deskservice_process.h"

namespace {

constexpr int kPageBoundMs = 20000;

QStringList cardCallsOf(QWebEnginePage* page) {
  QStringList calls;
  for (const QVariant& call : desk_ui_test::evaluate(page, QStringLiteral("window.cardCalls")).toList()) {
    const QVariantList pair = call.toList();
    calls.append(pair.value(0).toString() + u'|' + pair.value(1).toString());
  }
  return calls;
}

}  // namespace

class TstDeskOverUsb : public QObject {
  Q_OBJECT

 private slots:
  void memberCardReachesThePage() {
    qputenv("TAGPORT_COM1", "/nonexistent/no-serial-reader");
    DeskServiceProcess service;
    QVERIFY2(service.started(), qPrintable(service.errorText()));
    desk_ui_test::ExeDir exe;
    exe.writeConfig("[System]\nUrl=" + service.url(QStringLiteral("/member?demo=1")).toUtf8() +
                    "\nHttpCheckUrl=" + service.url(QStringLiteral("/probe")).toUtf8() + "\n");
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    desk_ui_test::RecordingSink sink;

    QSignalSpy loaded(form.WebBrowser, &QWebEngineView::loadFinished);
    form.show();
    form.FormCreate();
    QVERIFY(!loaded.isEmpty() || loaded.wait(kPageBoundMs));
    QCOMPARE(form.reader().state(), desk::ReaderState::Connected);
    QVERIFY(form.btnReadCard->isVisible());

    QSignalSpy handed(&form, &desk::TForm1::cardHandedToPage);
    form.btnReadCard->click();
    QVERIFY(handed.wait(kPageBoundMs));
    QCOMPARE(handed.first().first().toBool(), true);
    QCOMPARE(sink.texts(), QStringList());
    QCOMPARE(cardCallsOf(form.WebBrowser->page()), QStringList{QStringLiteral("20240617|8812")});
    form.reader().DisconnectReader(false);
  }
};

DESK_UI_TEST_MAIN(TstDeskOverUsb)
#include "tst_desk_over_usb.moc"
