// SPDX-License-Identifier: MIT
#include "desk/ui/main_window.h"

#include "desk/config.h"
#include "desk/http_client.h"
#include "desk/log.h"
#include "desk/messages.h"
#include "desk/startup.h"
#include "desk/ui/page_proxy_login.h"
#include "desk/ui/settings_dialog.h"
#include "desk/ui/skin.h"
#include "desk/ui/status_panels.h"
#include "desk/upgrade.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace desk {

namespace {

constexpr int kToolbarHeight = 81;
constexpr int kToolButtonSize = 75;
constexpr int kPictureSize = 48;
constexpr int kStatusBarHeight = 24;

void reportMissingNotificationArea() {
  static bool reported = false;
  if (reported || QSystemTrayIcon::isSystemTrayAvailable()) return;
  reported = true;
  qCInfo(logProgram) << "there is no notification area here; the tray icon is not shown";
}

}  // namespace

TForm1::TForm1(DeskEnvironment environment, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      config_(environment_.configDir.isEmpty() ? environment_.exeDir : environment_.configDir),
      reader_(this) {
  // A proxy that wants a login nobody gave asks the operator, here as in
  // the browser.
  if (!environment_.probe) {
    environment_.probe = [this](const QString& url) { return HttpGetText(url, kDefaultTimeoutMs, this); };
  }
  if (!environment_.endProgram) environment_.endProgram = [](int code) { QCoreApplication::exit(code); };

  setObjectName(QStringLiteral("TForm1"));
  setWindowTitle(QStringLiteral("Ostrel"));
  setWindowIcon(DeskIcon(QStringLiteral("app")));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(688, 402);
  setWindowState(Qt::WindowMaximized);

  buildToolbar();
  buildBrowser();
  buildStatusBar();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(WebBrowser, 1);
  layout->addWidget(StatusBar);

  buildTrayIcon();

  // Start-up steps 1 and 2: reader controls disconnected; transparent until
  // the skin has styled the window.
  applyReaderState(ReaderState::Disconnected);
  setWindowOpacity(0.0);
}

TForm1::~TForm1() = default;

// The toolbar: the seven buttons, and the inactive look of the three reader
// buttons (a picture and a caption shown in their place while disabled).
void TForm1::buildToolbar() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAttribute(Qt::WA_StyledBackground, true);
  Panel1->setFixedHeight(kToolbarHeight);

  btnSet = addToolButton(QStringLiteral("btnSet"), QStringLiteral("系统设置"), DeskIcon(QStringLiteral("settings")), 4);
  btnAttendance = addToolButton(QStringLiteral("btnAttendance"), QStringLiteral("考勤管理"),
                                DeskIcon(QStringLiteral("attendance")), 84);
  const QIcon linkIcon = DeskIcon(QStringLiteral("link"));
  const QIcon unlinkIcon = DeskIcon(QStringLiteral("unlink"));
  const QIcon readCardIcon = DeskIcon(QStringLiteral("readcard"));
  btnLinkCardDev = addToolButton(QStringLiteral("btnLinkCardDev"), QStringLiteral("连接读卡器"), linkIcon, 164);
  btnUnLinkCardDev = addToolButton(QStringLiteral("btnUnLinkCardDev"), QStringLiteral("断开读卡器"), unlinkIcon, 244);
  btnReadCard = addToolButton(QStringLiteral("btnReadCard"), QStringLiteral("读取会员卡"), readCardIcon, 324);
  btnUpgrade =
      addToolButton(QStringLiteral("btnUpgrade"), QStringLiteral("在线升级"), DeskIcon(QStringLiteral("upgrade")), 404);
  btnExit = addToolButton(QStringLiteral("btnExit"), QStringLiteral("退出系统"), DeskIcon(QStringLiteral("exit")), 484);
  addInactiveLook(imgLink, lblLink, QStringLiteral("Link"), QStringLiteral("连接读卡器"), linkIcon, {178, 9},
                  {172, 61});
  addInactiveLook(imgUnLink, lblUnLink, QStringLiteral("UnLink"), QStringLiteral("断开读卡器"), unlinkIcon, {258, 9},
                  {252, 61});
  addInactiveLook(imgReadCard, lblReadCard, QStringLiteral("ReadCard"), QStringLiteral("读取会员卡"), readCardIcon,
                  {338, 8}, {332, 61});

  connect(btnSet, &QToolButton::clicked, this, &TForm1::btnSetClick);
  connect(btnAttendance, &QToolButton::clicked, this, &TForm1::btnAttendanceClick);
  connect(btnLinkCardDev, &QToolButton::clicked, this, &TForm1::btnLinkCardDevClick);
  connect(btnUnLinkCardDev, &QToolButton::clicked, this, &TForm1::btnUnLinkCardDevClick);
  connect(btnReadCard, &QToolButton::clicked, this, &TForm1::btnReadCardClick);
  connect(btnUpgrade, &QToolButton::clicked, this, &TForm1::btnUpgradeClick);
  connect(btnExit, &QToolButton::clicked, this, &TForm1::btnExitClick);
}

// The browser, which reports its progress and answers a proxy's login question.
void TForm1::buildBrowser() {
  WebBrowser = new QWebEngineView(this);
  WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
  connect(WebBrowser, &QWebEngineView::loadProgress, this,
          [this](int progress) { WebBrowserProgressChange(progress, 100); });
  AnswerProxyLogins(WebBrowser->page(), this);
}

// The status bar with the page's progress drawn in its first panel.
void TForm1::buildStatusBar() {
  StatusBar = new StatusPanels({185, 200, 200, 200}, this);
  StatusBar->setFixedHeight(kStatusBarHeight);
  WebProgress = new QProgressBar(this);
  WebProgress->setObjectName(QStringLiteral("WebProgress"));
  WebProgress->setTextVisible(false);
  WebProgress->setRange(0, 100);
  WebProgress->setValue(0);
  connect(StatusBar, &StatusPanels::drawPanel, this, &TForm1::StatusBarDrawPanel);
  StatusBar->setProgramDrawn(0, true);
}

// The notification-area icon and its menu.
void TForm1::buildTrayIcon() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  menuShow = PopupMenu1->addAction(QStringLiteral("显示"), this, &TForm1::menuShowClick);
  menuShow->setObjectName(QStringLiteral("menuShow"));
  menuHide = PopupMenu1->addAction(QStringLiteral("隐藏"), this, &TForm1::menuHideClick);
  menuHide->setObjectName(QStringLiteral("menuHide"));
  PopupMenu1->addSeparator();
  menuExit = PopupMenu1->addAction(QStringLiteral("退出"), this, &TForm1::menuExitClick);
  menuExit->setObjectName(QStringLiteral("menuExit"));

  TrayIcon1 = new QSystemTrayIcon(DeskIcon(QStringLiteral("app")), this);
  TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
  TrayIcon1->setToolTip(QStringLiteral("Ostrel"));
  TrayIcon1->setContextMenu(PopupMenu1);
  connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) TrayIcon1DblClick();
  });
  reportMissingNotificationArea();
  TrayIcon1->show();
}

QToolButton* TForm1::addToolButton(const QString& name, const QString& caption, const QIcon& icon, int left) {
  auto* button = new QToolButton(Panel1);
  button->setObjectName(name);
  button->setText(caption);
  button->setIcon(icon);
  button->setIconSize({kPictureSize, kPictureSize});
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  button->setGeometry(left, 3, kToolButtonSize, kToolButtonSize);
  return button;
}

void TForm1::addInactiveLook(QLabel*& picture, QLabel*& caption, const QString& name, const QString& text,
                             const QIcon& icon, QPoint pictureAt, QPoint captionAt) {
  picture = new QLabel(Panel1);
  picture->setObjectName(QStringLiteral("img") + name);
  picture->setPixmap(icon.pixmap(QSize(kPictureSize, kPictureSize), QIcon::Disabled));
  picture->setGeometry(pictureAt.x(), pictureAt.y(), kPictureSize, kPictureSize);
  caption = new QLabel(text, Panel1);
  caption->setObjectName(QStringLiteral("lbl") + name);
  caption->setProperty("inactive", true);
  caption->move(captionAt);
  caption->adjustSize();
}

void TForm1::applyReaderState(ReaderState state) {
  const bool connected = state == ReaderState::Connected;
  btnLinkCardDev->setVisible(!connected);
  imgLink->setVisible(connected);
  lblLink->setVisible(connected);
  btnUnLinkCardDev->setVisible(connected);
  imgUnLink->setVisible(!connected);
  lblUnLink->setVisible(!connected);
  btnReadCard->setVisible(connected);
  imgReadCard->setVisible(!connected);
  lblReadCard->setVisible(!connected);
}

void TForm1::FormCreate() {
  applyReaderState(reader_.ConnectReader(/*silent=*/true));
  StartupAddresses addresses;
  try {
    addresses = ReadStartupAddresses(config_);
  } catch (const ConfigWriteError& refused) {
    // config.ini cannot be created beside the program (a protected folder):
    // say so, and go on with no addresses, which leads to the error page.
    showError(this, QString::fromUtf8(refused.what()));
  }
  for (int panel = 1; panel <= 3; ++panel) {
    StatusBar->setPanelText(panel, QString::fromUtf8(kSupportTexts[panel - 1]));
  }
  // The probe runs a local event loop: the window repaints and takes input
  // meanwhile, but the first page is chosen only when it has answered.
  const QString probeBody = environment_.probe(addresses.httpCheckUrl);
  startPage_ = StartPage(probeBody, addresses.url, environment_.exeDir);
  qCInfo(logProgram).noquote() << "first page" << startPage_.toString();
  WebBrowser->load(startPage_);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (skinned_) return;
  skinned_ = true;
  ApplySkin();
  ensurePolished();
  SkinData1AfterSkinForm();
}

void TForm1::SkinData1AfterSkinForm() { setWindowOpacity(1.0); }

void TForm1::StatusBarDrawPanel(int panel, const QRect& rect) {
  if (panel != 0) return;
  if (WebProgress->parentWidget() != StatusBar) {
    WebProgress->setParent(StatusBar);
    WebProgress->show();
  }
  WebProgress->setGeometry(rect);
}

void TForm1::WebBrowserProgressChange(int progress, int maximum) {
  WebProgress->setMaximum(maximum);
  WebProgress->setValue(progress);
}

void TForm1::runInPage(const QString& script, std::function<void(bool delivered)> done) {
  WebBrowser->page()->runJavaScript(
      script, QWebEngineScript::MainWorld,
      [done = std::move(done)](const QVariant& answer) { done(SetCardIdDelivered(answer)); });
}

void TForm1::btnSetClick() {
  TForm2 dialog(config_, this);
  dialog.exec();
}

void TForm1::btnAttendanceClick() {
  if (environment_.openAttendance) environment_.openAttendance(this, config_);
}

void TForm1::btnLinkCardDevClick() { applyReaderState(reader_.ConnectReader(/*silent=*/false)); }

void TForm1::btnUnLinkCardDevClick() { applyReaderState(reader_.DisconnectReader(/*report=*/true)); }

void TForm1::btnReadCardClick() {
  // A message box runs its own event loop; a second click meanwhile must not
  // start a second read on the same reader.
  if (reading_) return;
  reading_ = true;
  QPointer<TForm1> self(this);
  reader_.ReadMemberCard([self](const QString& script, std::function<void(bool)> done) {
    if (!self) return;
    self->runInPage(script, [self, done = std::move(done)](bool delivered) {
      done(delivered);
      if (self) emit self->cardHandedToPage(delivered);
    });
  });
  reading_ = false;
}

void TForm1::btnUpgradeClick() { LaunchUpdater(environment_.exeDir, this); }

void TForm1::btnExitClick() { close(); }

void TForm1::menuShowClick() { show(); }

void TForm1::menuHideClick() { hide(); }

void TForm1::menuExitClick() { close(); }

void TForm1::TrayIcon1DblClick() {
  // Restores from the minimised state; a window hidden with "隐藏" stays hidden.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (isVisible()) {
    raise();
    activateWindow();
  }
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (FormCloseQuery()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TForm1::FormCloseQuery() {
  if (!confirm(this, QStringLiteral("确定退出系统吗？"))) return false;
  reader_.DisconnectReader(/*report=*/false);
  TrayIcon1->hide();
  environment_.endProgram(0);
  return true;
}

}  // namespace desk
