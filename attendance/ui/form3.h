// SPDX-License-Identifier: MIT
// TForm3, the attendance dialog: a page that uploads the time clock's
// records to the service and a page of clock maintenance. The work itself is
// in transfer.h and maintenance.h; this class binds it to the controls.
//
// The connection settings and the one current time clock instance belong to
// this unit, not to a dialog: every showing of any dialog connects anew and
// replaces the instance, and every dialog's buttons act on the current one.
#pragma once

#include "attendance/device.h"
#include "attendance/transfer.h"
#include "desk/config.h"
#include "desk/http_client.h"

#include <QDialog>

#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTimeEdit;
class QVBoxLayout;
class QWidget;

namespace attendance {

enum class EraseKind;
struct OperatorMessage;

class TForm3 : public QDialog {
  Q_OBJECT

 public:
  TForm3(QWidget* owner, const desk::ConfigStore& config,
         const desk::HttpClientOptions& httpOptions = desk::AttendanceClientOptions());
  ~TForm3() override;

  // A pass is running somewhere: the buttons that reach the clock are locked
  // in every dialog until it ends.
  void setTransferLock(bool locked);

  // Whether this showing's connection to the clock has been tried (it is
  // tried once the dialog has been drawn).
  bool hasAttemptedConnection() const { return connectionAttempted_; }

  // Closed by the operator (and hidden) since it was last shown.
  bool wasClosed() const { return closed_; }

 signals:
  // This showing's connection attempt is over, its message (if any) shown.
  void connectionAttempted();

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape goes through the close sequence too.
  void reject() override;

 private:
  // The two pages, the status bar and the buttons' actions.
  void buildControls();
  // The upload page: the start button and the progress.
  void buildTransferPage();
  // The maintenance page, locked as a whole while a pass runs.
  void buildMaintenancePage();
  // The clock's serial number and version.
  void addClockIdentity(QVBoxLayout* panel);
  // The date and time fields with reading and setting the clock's time.
  void addClockTime(QVBoxLayout* panel);
  // Erasing the administrators, the management log, the attendance log.
  void addEraseButtons(QVBoxLayout* panel);
  // Deleting one fingerprint by its number.
  void addFingerDeletion(QVBoxLayout* panel);
  void buildStatusBar();
  void connectButtons();
  // Connects to the clock once the dialog is on the screen, so that a
  // failure's message appears over the drawn dialog that owns it.
  void connectWhenDrawn();
  void FormShow();
  void btnStartClick();
  void btnReadTimeClick();
  void btnSaveTimeClick();
  void Button7Click();
  void eraseClick(QPushButton* button, EraseKind kind);
  void FormClose(QCloseEvent* event);

  void setStatus(const QString& text);
  void tell(const OperatorMessage& message);
  void setPagesEnabled(bool enabled);
  // Runs a maintenance call on the current instance with `button` disabled
  // and `status` on the status line, both cleared again afterwards; shows a
  // thrown DeviceError. Nothing happens while a pass runs or before the
  // first instance.
  void deviceCall(QPushButton* button, const QString& status, const std::function<void(TCZKEM&)>& call);

  desk::ConfigStore config_;
  std::shared_ptr<desk::HttpClient> http_;
  bool connected_ = false;  // this showing connected to the clock
  bool connectionPending_ = false;
  bool connectionAttempted_ = false;
  bool closed_ = false;
  QTimer* drawingAllowance_ = nullptr;

  QTabWidget* PageControl1 = nullptr;
  QWidget* TabData = nullptr;
  QWidget* TabSet = nullptr;
  QWidget* maintenancePanel_ = nullptr;
  QPushButton* btnStart = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* lblPercent = nullptr;
  QLineEdit* txtSerialNumber = nullptr;
  QLineEdit* txtVer = nullptr;
  QDateEdit* txtDate = nullptr;
  QTimeEdit* txtTime = nullptr;
  QPushButton* btnReadTime = nullptr;
  QPushButton* btnSaveTime = nullptr;
  QPushButton* btnClearAdmin = nullptr;
  QPushButton* btnClearGLog = nullptr;
  QPushButton* btnClearSLog = nullptr;
  QLineEdit* txtFingerNo = nullptr;
  QPushButton* Button7 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel* statusPanel0_ = nullptr;
  QLabel* statusPanel1_ = nullptr;
};

// Where new time clock instances come from; CreateTimeClock unless a test
// installed another factory (an empty function restores it).
using TimeClockFactory = std::function<std::unique_ptr<TCZKEM>()>;
void SetTimeClockFactory(TimeClockFactory factory);

// The unit's current instance (null before the first showing).
std::shared_ptr<TCZKEM> CurrentTimeClock();

}  // namespace attendance
