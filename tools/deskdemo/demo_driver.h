// SPDX-License-Identifier: MIT
// Drives the desk program's windows as an operator would: once the first
// page has loaded, press "读取会员卡", wait for the page to take the card and
// save a picture of the main window; then press "考勤管理" and "开始" to upload
// the time clock's records, save a picture of the attendance dialog beside
// the first one and end the program. Messages are printed instead of shown.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QWidget;

namespace attendance {
class TForm3;
}  // namespace attendance

namespace desk {
class TForm1;
class MessageSink;
}  // namespace desk

namespace deskdemo {

class DemoDriver : public QObject {
  Q_OBJECT

 public:
  DemoDriver(desk::TForm1& form, QString screenshotPath, int timeLimitMs = 90000);
  ~DemoDriver() override;

 private:
  void pageLoaded(bool ok);
  void cardTaken(bool delivered);
  void uploadAttendance();
  void startUpload(attendance::TForm3& dialog);
  void saveScreenshot(QWidget& widget, const QString& path);
  void finish(int exitCode);

  desk::TForm1& form_;
  QString screenshotPath_;
  std::unique_ptr<desk::MessageSink> printer_;
  bool pressed_ = false;
  bool finished_ = false;
  bool finishWithoutPicture_ = false;
  bool screenshotFailed_ = false;
};

}  // namespace deskdemo
