#include "demo_read.h"

#include "main_window.h"
#include "messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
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
        QTimer::singleShot(kPaintAllowanceMs, this, [this, delivered] {
          if (!delivered) {
            finish(1);
            return;
          }
          saveScreenshot(form_, screenshotPath_);
          uploadAttendance();
        });
      });
}

void DemoRead::uploadAttendance() {
  if (finished_) return;
  std::printf("memberdesk: pressing 考勤管理, then 开始\n");
  std::fflush(stdout);
  form_.btnAttendance->click();
  QWidget* dialog = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == QLatin1String("Form3") && widget->isVisible()) dialog = widget;
  }
  auto* start = dialog ? dialog->findChild<QPushButton*>(QStringLiteral("btnStart")) : nullptr;
  if (start == nullptr || !start->isEnabled()) {
    std::fprintf(stderr, "memberdesk: the attendance dialog did not connect to the time clock; no upload\n");
    finish(1);
    return;
  }
  // The pass runs inside the click; its messages are printed by the sink.
  start->click();
  if (const auto* percent = dialog->findChild<QLabel*>(QStringLiteral("lblPercent"))) {
    std::printf("memberdesk: upload progress %s\n", percent->text().toUtf8().constData());
  }
  if (!screenshotPath_.isEmpty()) {
    const QFileInfo main(screenshotPath_);
    saveScreenshot(*dialog, main.dir().filePath(QStringLiteral("attendance-after-upload.png")));
  }
  finishWithoutPicture_ = true;
  finish(0);
}

void DemoRead::saveScreenshot(QWidget& widget, const QString& path) {
  if (path.isEmpty()) return;
  if (widget.grab().save(path)) {
    std::printf("memberdesk: screenshot saved to %s\n", path.toUtf8().constData());
  } else {
    std::fprintf(stderr, "memberdesk: could not save the screenshot to %s\n", path.toUtf8().constData());
    screenshotFailed_ = true;
  }
  std::fflush(stdout);
}

void DemoRead::finish(int exitCode) {
  if (finished_) return;
  finished_ = true;
  if (!finishWithoutPicture_) saveScreenshot(form_, screenshotPath_);
  if (screenshotFailed_ && exitCode == 0) exitCode = 1;
  form_.reader().DisconnectReader(/*report=*/false);
  QCoreApplication::exit(exitCode);
}

}  // namespace desk
