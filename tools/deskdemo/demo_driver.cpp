// SPDX-License-Identifier: MIT
#include "demo_driver.h"

#include "attendance/ui/form3.h"
#include "desk/messages.h"
#include "desk/ui/main_window.h"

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

namespace deskdemo {

namespace {

// Prints each message; the demo answers every question with OK.
class PrintingSink : public desk::MessageSink {
 public:
  bool show(const desk::Message& message) override {
    std::fprintf(stderr, "deskdemo: [%s] %s\n", message.caption.toUtf8().constData(),
                 message.text.toUtf8().constData());
    return true;
  }
};

// Time for the page to paint what SetCardID changed before the picture.
constexpr int kPaintAllowanceMs = 800;

}  // namespace

// The sink stays installed for the driver's lifetime; the destructor removes it.
DemoDriver::DemoDriver(desk::TForm1& form, QString screenshotPath, int timeLimitMs)
    : form_(form), screenshotPath_(std::move(screenshotPath)), printer_(std::make_unique<PrintingSink>()) {
  desk::setMessageSink(printer_.get());
  // Without a window manager (a bare X server) nothing maximises the window.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) form_.setGeometry(screen->availableGeometry());
  connect(form_.WebBrowser, &QWebEngineView::loadFinished, this, &DemoDriver::pageLoaded);
  connect(&form_, &desk::TForm1::cardHandedToPage, this, &DemoDriver::cardTaken);
  // If the run is still going when the time limit is reached, it ends with code 2; after an
  // earlier finish, the call returns at once.
  QTimer::singleShot(timeLimitMs, this, [this] {
    std::fprintf(stderr, "deskdemo: the demonstration read did not finish in time\n");
    finish(2);
  });
}

DemoDriver::~DemoDriver() { desk::setMessageSink(nullptr); }

void DemoDriver::pageLoaded(bool ok) {
  // Only the first load is acted on; later loads from the page navigating are ignored.
  if (pressed_ || finished_) return;
  pressed_ = true;
  const QUrl shown = form_.WebBrowser->url();
  std::printf("deskdemo: page loaded (%s): %s\n", ok ? "ok" : "failed", shown.toString().toUtf8().constData());
  std::fflush(stdout);
  // A local file shown means the service's page did not load; the delay lets the page paint before
  // finish takes its picture.
  if (!ok || shown.isLocalFile()) {
    std::fprintf(stderr, "deskdemo: the service's page is not shown; no card read\n");
    QTimer::singleShot(kPaintAllowanceMs, this, [this] { finish(1); });
    return;
  }
  // The read button is hidden when the reader is not connected.
  if (!form_.btnReadCard->isVisible()) {
    std::fprintf(stderr, "deskdemo: the reader is not connected; no card read\n");
    QTimer::singleShot(kPaintAllowanceMs, this, [this] { finish(1); });
    return;
  }
  std::printf("deskdemo: pressing 读取会员卡\n");
  std::fflush(stdout);
  form_.btnReadCard->click();
}

void DemoDriver::cardTaken(bool delivered) {
  if (finished_) return;
  // Asks the page what it recorded; the answer arrives asynchronously, and the text "null" means
  // the page defines no cardCalls.
  form_.WebBrowser->page()->runJavaScript(
      QStringLiteral("JSON.stringify(window.cardCalls === undefined ? null : window.cardCalls)"),
      [this, delivered](const QVariant& calls) {
        std::printf("deskdemo: SetCardID %s; the page recorded %s\n", delivered ? "ran" : "did not run",
                    calls.toString().toUtf8().constData());
        std::fflush(stdout);
        // Waits for the page to paint. Without delivery, finish still saves a picture of the main
        // window, because finishWithoutPicture_ is still false.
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

void DemoDriver::uploadAttendance() {
  if (finished_) return;
  std::printf("deskdemo: pressing 考勤管理\n");
  std::fflush(stdout);
  // The click opens the dialog before it returns; of the visible TForm3 children, the last one
  // found is used.
  form_.btnAttendance->click();
  attendance::TForm3* dialog = nullptr;
  for (auto* shown : form_.findChildren<attendance::TForm3*>()) {
    if (shown->isVisible()) dialog = shown;
  }
  if (dialog == nullptr) {
    std::fprintf(stderr, "deskdemo: no attendance dialog opened\n");
    finish(1);
    return;
  }
  // The dialog connects to the clock once it has been drawn.
  if (dialog->hasAttemptedConnection()) {
    startUpload(*dialog);
  } else {
    // SingleShotConnection makes sure the upload starts once, even if the signal is emitted again.
    connect(
        dialog, &attendance::TForm3::connectionAttempted, this, [this, dialog] { startUpload(*dialog); },
        Qt::SingleShotConnection);
  }
}

void DemoDriver::startUpload(attendance::TForm3& dialog) {
  if (finished_) return;
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("btnStart"));
  // A disabled start button means the dialog could not connect to the clock.
  if (start == nullptr || !start->isEnabled()) {
    std::fprintf(stderr, "deskdemo: the attendance dialog did not connect to the time clock; no upload\n");
    finish(1);
    return;
  }
  // The pass runs inside the click; its messages are printed by the sink.
  std::printf("deskdemo: pressing 开始\n");
  std::fflush(stdout);
  start->click();
  if (const auto* percent = dialog.findChild<QLabel*>(QStringLiteral("lblPercent"))) {
    std::printf("deskdemo: upload progress %s\n", percent->text().toUtf8().constData());
  }
  if (!screenshotPath_.isEmpty()) {
    const QFileInfo main(screenshotPath_);
    // The dialog's picture goes into the main screenshot's directory under a fixed name.
    saveScreenshot(dialog, main.dir().filePath(QStringLiteral("attendance-after-upload.png")));
  }
  // The main-window picture was already saved after the card read; this stops finish from
  // overwriting it with the window as it is now.
  finishWithoutPicture_ = true;
  finish(0);
}

// An empty path means no pictures were asked for.
void DemoDriver::saveScreenshot(QWidget& widget, const QString& path) {
  if (path.isEmpty()) return;
  if (widget.grab().save(path)) {
    std::printf("deskdemo: screenshot saved to %s\n", path.toUtf8().constData());
  } else {
    std::fprintf(stderr, "deskdemo: could not save the screenshot to %s\n", path.toUtf8().constData());
    // A failed save turns a later exit code of 0 into 1.
    screenshotFailed_ = true;
  }
  std::fflush(stdout);
}

// Exit codes: 0 for a full run, 1 when a step failed, 2 on timeout; only the first call has any
// effect.
void DemoDriver::finish(int exitCode) {
  if (finished_) return;
  finished_ = true;
  if (!finishWithoutPicture_) saveScreenshot(form_, screenshotPath_);
  if (screenshotFailed_ && exitCode == 0) exitCode = 1;
  // Releases the reader without reporting before the event loop ends.
  form_.reader().DisconnectReader(/*report=*/false);
  QCoreApplication::exit(exitCode);
}

}  // namespace deskdemo
