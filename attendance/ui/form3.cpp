// SPDX-License-Identifier: MIT
#include "attendance/ui/form3.h"

#include "attendance/maintenance.h"
#include "desk/messages.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <variant>

namespace attendance {

namespace {

// How long a shown dialog waits to be drawn before it connects anyway.
constexpr int kDrawingAllowanceMs = 1000;

// State of the unit, shared by every attendance dialog of the process.
struct Unit {
  // Read over by LoadFingerSettings at each showing of any dialog; machineNumber is taken from
  // here by every device call and by the pass.
  FingerSettings settings;
  // The one clock instance all dialogs act on. FormShow sets it before connecting, so each showing
  // replaces it whether or not the connection succeeds. A pass holds its own shared copy, so
  // replacing this pointer does not end the instance the pass reads from.
  std::shared_ptr<TCZKEM> device;
  // When set, NewTimeClock calls it instead of CreateTimeClock.
  TimeClockFactory factory;
  // Every live dialog: appended by the constructor, removed by the destructor. QPointer makes an
  // entry test null once its dialog is gone, which LockAllDialogs relies on.
  QList<QPointer<TForm3>> dialogs;
  // The pass in progress, if any: its dialog and the instance it reads from.
  QPointer<TForm3> passOwner;
  // FormClose compares this with device, so a dialog whose close would release the instance the
  // pass reads from stays open.
  std::shared_ptr<TCZKEM> passDevice;
  // Checked by every button handler, and by the constructor so that a dialog opened during a pass
  // starts locked.
  bool passRunning = false;
};

// Function-local static: one Unit per process, built on first use.
Unit& unit() {
  static Unit state;
  return state;
}

// A null result becomes DeviceError, so FormShow handles a missing component on the same path as a
// failed connection.
std::unique_ptr<TCZKEM> NewTimeClock() {
  auto& factory = unit().factory;
  auto device = factory ? factory() : CreateTimeClock();
  if (!device) throw DeviceError("time clock component could not be created");
  return device;
}

// Skips entries whose dialog is already destroyed.
void LockAllDialogs(bool locked) {
  for (const QPointer<TForm3>& dialog : unit().dialogs) {
    if (dialog) dialog->setTransferLock(locked);
  }
}

// Marks the pass as running for every dialog until it leaves scope, also
// when the pass throws.
class PassScope {
 public:
  // The fields are set before the dialogs are locked; the destructor undoes both in the same
  // order.
  PassScope(TForm3* owner, std::shared_ptr<TCZKEM> device) {
    Unit& state = unit();
    state.passRunning = true;
    state.passOwner = owner;
    state.passDevice = std::move(device);
    LockAllDialogs(true);
  }
  // Runs also when TransferPass::run throws, so no dialog stays locked. setTransferLock(false)
  // re-enables each btnStart only where that dialog is connected.
  ~PassScope() {
    Unit& state = unit();
    state.passRunning = false;
    state.passOwner = nullptr;
    state.passDevice.reset();
    LockAllDialogs(false);
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;
};

// The parent owns the button; the object name is set alongside the caption.
QPushButton* NamedButton(const QString& name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// Takes effect at the next FormShow; an instance already created stays in use.
void SetTimeClockFactory(TimeClockFactory factory) { unit().factory = std::move(factory); }

// Null until some dialog's FormShow has created an instance.
std::shared_ptr<TCZKEM> CurrentTimeClock() { return unit().device; }

// One HTTP client per dialog, which btnStartClick shares with its pass.
TForm3::TForm3(QWidget* owner, const desk::ConfigStore& config, const desk::HttpClientOptions& httpOptions)
    : QDialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      config_(config),
      http_(desk::MakeHttpClient(httpOptions)) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("读取考勤数据"));
  // Created before the controls so that showEvent can always start it.
  drawingAllowance_ = new QTimer(this);
  drawingAllowance_->setSingleShot(true);
  connect(drawingAllowance_, &QTimer::timeout, this, &TForm3::connectWhenDrawn);
  // Fixed before centring, so rect() below already has its final size.
  setFixedSize(490, 325);
  buildControls();
  // Without a screen the dialog stays where Qt places it.
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  unit().dialogs.append(this);
  if (unit().passRunning) setTransferLock(true);
}

// The QPointer entry would only turn null; removing it keeps the list from growing with every
// dialog opened.
TForm3::~TForm3() { unit().dialogs.removeAll(QPointer<TForm3>(this)); }

void TForm3::buildControls() {
  auto* layout = new QVBoxLayout(this);
  // No margins, so the tabs and the status bar fill the dialog.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(PageControl1);
  // Created in this order, which is also the order focus moves in.
  buildTransferPage();
  buildMaintenancePage();
  buildStatusBar();
  layout->addWidget(StatusBar1);
  connectButtons();
}

void TForm3::buildTransferPage() {
  TabData = new QWidget;
  TabData->setObjectName(QStringLiteral("TabData"));
  btnStart = NamedButton(QStringLiteral("btnStart"), QStringLiteral("开始"), TabData);
  btnStart->setGeometry(16, 24, 100, 30);
  // Also disabled again at every showing; FormShow enables it once connected.
  btnStart->setEnabled(false);  // until the clock is connected
  lblPercent = new QLabel(QStringLiteral("0%"), TabData);
  lblPercent->setObjectName(QStringLiteral("lblPercent"));
  lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Right edge lines up with the progress bar's: 16 + 449 = 465, so the 60-wide label spans 405 to
  // 465.
  lblPercent->setGeometry(16 + 449 - 60, 96, 60, 20);
  ProgressBar = new QProgressBar(TabData);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setTextVisible(false);
  // Only until the first progress callback, which sets the range to 0..count.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setGeometry(16, 120, 449, 20);
  PageControl1->addTab(TabData, QStringLiteral("读取考勤数据"));
}

// Its controls sit on one panel so that a running pass can lock them
// without touching the page's own enabled state, which says whether the
// clock is connected.
void TForm3::buildMaintenancePage() {
  TabSet = new QWidget;
  TabSet->setObjectName(QStringLiteral("TabSet"));
  auto* pageLayout = new QVBoxLayout(TabSet);
  pageLayout->setContentsMargins(0, 0, 0, 0);
  maintenancePanel_ = new QWidget(TabSet);
  pageLayout->addWidget(maintenancePanel_);
  auto* panel = new QVBoxLayout(maintenancePanel_);
  panel->setContentsMargins(10, 8, 10, 6);
  panel->setSpacing(6);
  addClockIdentity(panel);
  addClockTime(panel);
  addEraseButtons(panel);
  addFingerDeletion(panel);
  panel->addStretch(1);

  PageControl1->addTab(TabSet, QStringLiteral("考勤机设置"));
  // The settings tab stays disabled until FormShow connects; the data tab is the one shown.
  PageControl1->setTabEnabled(PageControl1->indexOf(TabSet), false);
  PageControl1->setCurrentWidget(TabData);
}

void TForm3::addClockIdentity(QVBoxLayout* panel) {
  auto* deviceRow = new QHBoxLayout;
  deviceRow->addWidget(new QLabel(QStringLiteral("考勤机序列号"), maintenancePanel_));
  // Filled by FormShow; btnStartClick passes this text to the pass as the serial number, so the
  // pass uses whatever is shown here.
  txtSerialNumber = new QLineEdit(maintenancePanel_);
  txtSerialNumber->setObjectName(QStringLiteral("txtSerialNumber"));
  txtSerialNumber->setReadOnly(true);
  deviceRow->addWidget(txtSerialNumber, 3);
  txtVer = new QLineEdit(maintenancePanel_);
  txtVer->setObjectName(QStringLiteral("txtVer"));
  txtVer->setReadOnly(true);
  // The serial number gets three parts of the row's width, the version two.
  deviceRow->addWidget(txtVer, 2);
  panel->addLayout(deviceRow);
}

void TForm3::addClockTime(QVBoxLayout* panel) {
  auto* clockGroup = new QGroupBox(QStringLiteral("考勤机时间管理"), maintenancePanel_);
  auto* clockRow = new QHBoxLayout(clockGroup);
  txtDate = new QDateEdit(clockGroup);
  txtDate->setObjectName(QStringLiteral("txtDate"));
  txtDate->setCalendarPopup(false);
  txtDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  // Both edits start at the computer's date and time until a read from the clock replaces them.
  txtDate->setDate(QDate::currentDate());
  txtTime = new QTimeEdit(clockGroup);
  txtTime->setObjectName(QStringLiteral("txtTime"));
  txtTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  txtTime->setTime(QTime::currentTime());
  btnReadTime = NamedButton(QStringLiteral("btnReadTime"), QStringLiteral("获取考勤机时间"), clockGroup);
  btnSaveTime = NamedButton(QStringLiteral("btnSaveTime"), QStringLiteral("保存时间到考勤机"), clockGroup);
  // Enabled only after btnReadTimeClick has read the clock's time successfully.
  btnSaveTime->setEnabled(false);
  clockRow->addWidget(txtDate);
  clockRow->addWidget(txtTime);
  clockRow->addWidget(btnReadTime);
  clockRow->addWidget(btnSaveTime);
  panel->addWidget(clockGroup);
}

void TForm3::addEraseButtons(QVBoxLayout* panel) {
  auto* eraseRow = new QHBoxLayout;
  btnClearAdmin =
      NamedButton(QStringLiteral("btnClearAdmin"), QStringLiteral("清除考勤机所有管理员"), maintenancePanel_);
  // Each erase button is dispatched to eraseClick with its own EraseKind in connectButtons.
  btnClearGLog = NamedButton(QStringLiteral("btnClearGLog"), QStringLiteral("清空所有管理数据"), maintenancePanel_);
  btnClearSLog = NamedButton(QStringLiteral("btnClearSLog"), QStringLiteral("清空所有考勤记录"), maintenancePanel_);
  eraseRow->addWidget(btnClearAdmin);
  eraseRow->addWidget(btnClearGLog);
  eraseRow->addWidget(btnClearSLog);
  panel->addLayout(eraseRow);
}

void TForm3::addFingerDeletion(QVBoxLayout* panel) {
  auto* fingerGroup = new QGroupBox(QStringLiteral("删除考勤机指纹"), maintenancePanel_);
  auto* fingerRow = new QHBoxLayout(fingerGroup);
  fingerRow->addWidget(new QLabel(QStringLiteral("指纹号"), fingerGroup));
  // Free text; ParseFingerNumber checks it only when Button7 is clicked.
  txtFingerNo = new QLineEdit(fingerGroup);
  txtFingerNo->setObjectName(QStringLiteral("txtFingerNo"));
  txtFingerNo->setToolTip(QStringLiteral("请输入指纹号（数字）"));
  fingerRow->addWidget(txtFingerNo, 1);
  Button7 = NamedButton(QStringLiteral("Button7"), QStringLiteral("删除考勤机指纹"), fingerGroup);
  fingerRow->addWidget(Button7);
  panel->addWidget(fingerGroup);
}

void TForm3::buildStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // Only panel 0 receives text, through setStatus; panel 1 is laid out but left empty.
  statusPanel0_ = new QLabel(StatusBar1);
  statusPanel0_->setObjectName(QStringLiteral("StatusPanel0"));
  statusPanel0_->setFixedWidth(200);
  statusPanel1_ = new QLabel(StatusBar1);
  statusPanel1_->setObjectName(QStringLiteral("StatusPanel1"));
  statusPanel1_->setFixedWidth(200);
  StatusBar1->addWidget(statusPanel0_);
  StatusBar1->addWidget(statusPanel1_);
}

void TForm3::connectButtons() {
  // `this` as context object disconnects each lambda when the dialog is destroyed.
  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  connect(btnReadTime, &QPushButton::clicked, this, [this] { btnReadTimeClick(); });
  connect(btnSaveTime, &QPushButton::clicked, this, [this] { btnSaveTimeClick(); });
  connect(Button7, &QPushButton::clicked, this, [this] { Button7Click(); });
  connect(btnClearAdmin, &QPushButton::clicked, this, [this] { eraseClick(btnClearAdmin, EraseKind::Administrators); });
  connect(btnClearGLog, &QPushButton::clicked, this, [this] { eraseClick(btnClearGLog, EraseKind::ManagementLog); });
  connect(btnClearSLog, &QPushButton::clicked, this, [this] { eraseClick(btnClearSLog, EraseKind::AttendanceLog); });
}

void TForm3::setStatus(const QString& text) { statusPanel0_->setText(text); }

// Errors go through showError with its own caption and icon; notices carry the caption and icon of
// the message.
void TForm3::tell(const OperatorMessage& message) {
  if (message.kind == OperatorMessage::Kind::Error) {
    desk::showError(this, message.text);
  } else {
    desk::showNotice(this, message.text, message.icon);
  }
}

// Both tabs together: a failed connection leaves the dialog with no usable page.
void TForm3::setPagesEnabled(bool enabled) {
  PageControl1->setTabEnabled(PageControl1->indexOf(TabData), enabled);
  PageControl1->setTabEnabled(PageControl1->indexOf(TabSet), enabled);
}

void TForm3::setTransferLock(bool locked) {
  // Outside a pass, btnStart can act exactly when this dialog's clock is
  // connected.
  btnStart->setEnabled(!locked && connected_);
  // Only the panel is disabled, so the tab's own enabled state, which records the connection,
  // survives the lock.
  maintenancePanel_->setEnabled(!locked);
}

void TForm3::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing again after a minimise is not a new showing.
  if (event->spontaneous()) return;
  closed_ = false;
  connected_ = false;
  btnStart->setEnabled(false);
  connectionPending_ = true;
  connectionAttempted_ = false;
  // A window that the platform never draws (shown minimised, say) still
  // connects.
  drawingAllowance_->start(kDrawingAllowanceMs);
}

bool TForm3::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // The dialog paints itself only once it is on the screen; the connection
  // waits until this painting has reached the screen.
  if (event->type() == QEvent::Paint && connectionPending_) {
    // Queued with a zero delay so the connection runs after this paint has finished and control is
    // back in the event loop. Several paints may queue several calls; connectWhenDrawn acts on the
    // first only.
    QTimer::singleShot(0, this, &TForm3::connectWhenDrawn);
  }
  return handled;
}

void TForm3::connectWhenDrawn() {
  // Reached from the queued paint call or from the allowance timer, whichever comes first; the
  // flag makes the later one a no-op.
  if (!connectionPending_) return;
  connectionPending_ = false;
  drawingAllowance_->stop();
  // Closed before it was drawn: nothing to connect for.
  if (isVisible()) FormShow();
  connectionAttempted_ = true;
  // Emitted even when the dialog was hidden before connecting, so code waiting for the attempt is
  // not left waiting.
  emit connectionAttempted();
}

// Settings, creation, then connection; any failure disables both pages and reports, leaving
// connected_ false and btnStart disabled.
void TForm3::FormShow() {
  Unit& state = unit();
  // A refused numeric key leaves the earlier settings in place and stops before any instance is
  // created.
  if (auto refused = LoadFingerSettings(config_, state.settings)) {
    setPagesEnabled(false);
    tell(*refused);
    return;
  }
  std::shared_ptr<TCZKEM> device;
  try {
    device = NewTimeClock();
  } catch (const DeviceError& error) {
    setPagesEnabled(false);
    desk::showError(this, QString::fromUtf8(error.what()));
    return;
  }
  state.device = device;
  Connection connection;
  try {
    connection = ConnectTimeClock(*device, state.settings);
  } catch (const DeviceError& error) {
    setPagesEnabled(false);
    desk::showError(this, QString::fromUtf8(error.what()));
    return;
  }
  if (!connection.connected) {
    setPagesEnabled(false);
    desk::showError(this, kConnectFailedText);
    return;
  }
  setPagesEnabled(true);
  connected_ = true;
  // Left disabled while another dialog's pass runs; PassScope's destructor enables it later
  // through setTransferLock.
  btnStart->setEnabled(!state.passRunning);
  // A clock that gives no serial number leaves the field as it was.
  if (connection.serialNumber) txtSerialNumber->setText(*connection.serialNumber);
  txtVer->setText(connection.version);
}

void TForm3::btnStartClick() {
  Unit& state = unit();
  // The button is locked while a pass runs; this also holds against a click
  // that was queued before the lock.
  if (state.passRunning || !state.device) return;

  // Read before the pass starts, so later edits to the field cannot change the serial number the
  // login check uses.
  const QString serialNumber = txtSerialNumber->text();
  btnStart->setEnabled(false);
  QPointer<TForm3> self(this);
  // Declared outside the block so it outlives the scope that holds the pass.
  TransferResult result;
  {
    // Everything the pass uses is held here, so that the pass survives its
    // dialog being destroyed while a request waits in the event loop.
    std::shared_ptr<TCZKEM> device = state.device;
    std::shared_ptr<desk::HttpClient> http = http_;
    const desk::ConfigStore config = config_;
    // Locks every dialog, this one included, for as long as the block lasts.
    PassScope scope(this, device);
    TransferObserver observer;
    observer.status = [self](const QString& text) {
      if (self) self->setStatus(text);
    };
    observer.progress = [self](std::size_t done, std::size_t count) {
      if (!self) return;
      // At least 1 so that a clock with no records does not give an empty range.
      self->ProgressBar->setRange(0, static_cast<int>(std::max<std::size_t>(count, 1)));
      self->ProgressBar->setValue(static_cast<int>(done));
      // Integer percentage: done 37 of count 150 gives 3700 / 150 = 24%.
      const std::size_t percent = count > 0 ? done * 100 / count : 0;
      self->lblPercent->setText(QString::number(percent) + QLatin1Char('%'));
    };
    TransferPass pass(device, http, config, state.settings.machineNumber, serialNumber, std::move(observer));
    // Runs to the end before returning; the pass ends, and PassScope unlocks every dialog, before
    // the message below is shown.
    result = pass.run();
  }
  // The dialog was destroyed during the pass: there is nothing left to show the result in.
  if (!self) return;
  if (result.message) tell(*result.message);
  setStatus({});
  // Enabled again only when this dialog is still connected.
  btnStart->setEnabled(connected_);
}

// Common path for the maintenance buttons: refuses during a pass or with no instance, holds its
// own shared copy of the instance for the call, disables the button during it and reports
// DeviceError as an error box.
void TForm3::deviceCall(QPushButton* button, const QString& status, const std::function<void(TCZKEM&)>& call) {
  const Unit& state = unit();
  if (state.passRunning || !state.device) return;
  const std::shared_ptr<TCZKEM> device = state.device;
  setStatus(status);
  button->setEnabled(false);
  try {
    call(*device);
  } catch (const DeviceError& error) {
    desk::showError(this, QString::fromUtf8(error.what()));
  }
  button->setEnabled(true);
  setStatus({});
}

void TForm3::btnReadTimeClick() {
  const int machine = unit().settings.machineNumber;
  // Captured by reference; the lambda runs inside deviceCall, before these locals go out of scope.
  deviceCall(btnReadTime, {}, [&](TCZKEM& device) {
    if (const auto reading = ReadDeviceClock(device, machine)) {
      setStatus(kReadClockStatus);
      btnSaveTime->setEnabled(true);
      txtDate->setDate(reading->date);
      txtTime->setTime(reading->time);
    } else {
      desk::showError(this, kReadClockFailedText);
    }
  });
}

void TForm3::btnSaveTimeClick() {
  const int machine = unit().settings.machineNumber;
  deviceCall(btnSaveTime, kSaveClockStatus,
             [&](TCZKEM& device) { tell(WriteDeviceClock(device, machine, txtDate->date(), txtTime->time())); });
}

void TForm3::Button7Click() {
  // Checked before the number and the confirmation too: a locked dialog asks
  // nothing.
  if (unit().passRunning || !unit().device) return;
  // Either the message that refuses the text or the finger number.
  const auto parsed = ParseFingerNumber(txtFingerNo->text());
  if (const auto* refused = std::get_if<OperatorMessage>(&parsed)) {
    tell(*refused);
    return;
  }
  const int fingerNumber = std::get<int>(parsed);
  // Declining the confirmation leaves the clock untouched.
  if (!desk::confirm(this, kRemoveFingerConfirmation)) return;
  const int machine = unit().settings.machineNumber;
  deviceCall(Button7, kRemoveFingerStatus,
             [&](TCZKEM& device) { tell(RemoveFingerprint(device, machine, fingerNumber)); });
}

void TForm3::eraseClick(QPushButton* button, EraseKind kind) {
  if (unit().passRunning || !unit().device) return;
  // Confirmation and status texts differ for each EraseKind.
  const EraseTexts& texts = TextsFor(kind);
  if (!desk::confirm(this, texts.confirmation)) return;
  const int machine = unit().settings.machineNumber;
  deviceCall(button, texts.status, [&](TCZKEM& device) { tell(Erase(device, machine, kind)); });
}

void TForm3::closeEvent(QCloseEvent* event) { FormClose(event); }

// Escape goes through close(), so FormClose decides for it as well.
void TForm3::reject() { close(); }

void TForm3::FormClose(QCloseEvent* event) {
  const Unit& state = unit();
  // A pass reading from the instance that closing would release keeps the
  // dialog open; so does the dialog whose own pass is running.
  if (state.passRunning && (state.passOwner == this || state.passDevice == state.device)) {
    event->ignore();
    return;
  }
  // Closes the shared instance, the one every dialog acts on, not only this dialog's.
  CloseTimeClock(state.device.get(), state.settings.machineNumber);
  // Hidden, not destroyed: the dialog's owner keeps it.
  closed_ = true;
  event->accept();
}

}  // namespace attendance
