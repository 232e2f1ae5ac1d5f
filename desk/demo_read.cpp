#include "demo_read.h"

#include "main_window.h"
#include "messages.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>

namespace desk {

namespace {

class PrintingSink : public MessageSink {
 public:
  bool show(const Message& message) override {
    std::fprintf(stderr, "memberdesk: [%s] %s\n", message.caption.toUtf8().constData(),
                 message.text.toUtf8().constData());
    return true;
  }
};

// Time for the page to paint what SetCardID changed before the picture.
constexpr int kPaintAllowanceMs = 800;

}  // namespace

DemoRead::DemoRead(TForm1& form, QString screenshotPath, int timeLimitMs)
    : form_(form), screenshotPath_(std::move(screenshotPath)), printer_(std::make_unique<PrintingSink>()) {
  setMessageSink(printer_.get());
  // Without a window manager (a bare X server) nothing maximises the window.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) form_.setGeometry(screen->availableGeometry());
  connect(form_.WebBrowser, &QWebEngineView::loadFinished, this, &DemoRead::pageLoaded);
  connect(&form_, &TForm1::cardHandedToPage, this, &DemoRead::cardTaken);
  QTimer::singleShot(timeLimitMs, this, [this] {
    std::fprintf(stderr, "memberdesk: the demonstration read did not finish in time\n");
    finish(2);
  });
}

DemoRead::~DemoRead() { setMessageSink(nullptr); }

void DemoRead::pageLoaded(bool ok) {
  if (pressed_ || finished_) return;
  pressed_ = true;
  const QUrl shown = form_.WebBrowser->url();
  std::printf("memberdesk: page loaded (%s): %s\n", ok ? "ok" : "failed", shown.toString().toUtf8().constData());
  std::fflush(stdout);
  if (!ok || shown.isLocalFile()) {
    std::fprintf(stderr, "memberdesk: the service's page is not shown; no card read\n");
    QTimer::singleShot(kPaintAllowanceMs, this, [this] { finish(1); });
    return;
  }
  if (!form_.btnReadCard->isVisible()) {
    std::fprintf(stderr, "memberdesk: the reader is not connected; no card read\n");
    QTimer::singleShot(kPaintAllowanceMs, this, [this] { finish(1); });
    return;
  }
  std::printf("memberdesk: pressing 读取会员卡\n");
  std::fflush(stdout);
  form_.btnReadCard->click();
}

void DemoRead::cardTaken(bool delivered) {
  if (finished_) return;
  form_.WebBrowser->page()->runJavaScript(
      QStringLiteral("JSON.stringify(window.cardCalls === undefined ? null : window.cardCalls)"),
      [this, delivered](const QVariant& calls) {
        std::printf("memberdesk: SetCardID %s; the page recorded %s\n", delivered ? "ran" : "did not run",
                    calls.toString().toUtf8().constData());
        std::fflush(stdout);
        QTimer::singleShot(kPaintAllowanceMs, this, [this, delivered] { finish(delivered ? 0 : 1); });
      });
}

void DemoRead::finish(int exitCode) {
  if (finished_) return;
  finished_ = true;
  if (!screenshotPath_.isEmpty()) {
    if (form_.grab().save(screenshotPath_)) {
      std::printf("memberdesk: screenshot saved to %s\n", screenshotPath_.toUtf8().constData());
    } else {
      std::fprintf(stderr, "memberdesk: could not save the screenshot to %s\n", screenshotPath_.toUtf8().constData());
      if (exitCode == 0) exitCode = 1;
    }
    std::fflush(stdout);
  }
  form_.reader().DisconnectReader(/*report=*/false);
  QCoreApplication::exit(exitCode);
}

}  // namespace desk
