// SPDX-License-Identifier: MIT
// TForm1, the main window: toolbar, embedded browser, status bar with the
// page-load progress, and the notification-area icon. The decisions live in
// card_reading, startup, settings and upgrade; this class binds them to the
// widgets.
#pragma once

#include <QIcon>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "desk/card_reading.h"
#include "desk/config.h"

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QSystemTrayIcon;
class QToolButton;
class QWebEngineView;

namespace desk {

class StatusPanels;

// What the main window takes from outside; the program fills it with the
// real things, the tests with their own.
struct DeskEnvironment {
  // Where Error.html and the updater are: the executable's directory in the
  // program.
  QString exeDir;
  // Where config.ini is (desk::FindConfigDirectory in the program); exeDir
  // when empty.
  QString configDir;
  // The start-up probe; desk::HttpGetText when empty (a proxy's login asked
  // of the operator, owned by the main window).
  std::function<QString(const QString& url)> probe;
  // Opens the attendance dialog (a new one each time, owned by `owner`).
  std::function<void(QWidget* owner, const ConfigStore& config)> openAttendance;
  // Ends the program; QCoreApplication::exit when empty.
  std::function<void(int exitCode)> endProgram;
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(DeskEnvironment environment, QWidget* parent = nullptr);
  ~TForm1() override;

  // The rest of the start-up sequence: silent reader connect, config.ini,
  // the probe (the event loop keeps running while it waits) and the first
  // page. The window should be shown before, so that it paints meanwhile.
  void FormCreate();

  const ConfigStore& config() const { return config_; }
  CardReader& reader() { return reader_; }
  QUrl startPage() const { return startPage_; }

  // The skin's notice that it has styled this window: opaque from now on.
  void SkinData1AfterSkinForm();

  // Panel 0 of the status bar hosts the progress bar.
  void StatusBarDrawPanel(int panel, const QRect& rect);
  void WebBrowserProgressChange(int progress, int maximum);

  // Shows the connect, disconnect and read buttons usable in `state` and
  // the inactive look of the others.
  void applyReaderState(ReaderState state);

  // Runs the SetCardID script in the page that is shown now.
  void runInPage(const QString& script, std::function<void(bool delivered)> done);

  QWidget* Panel1 = nullptr;
  QToolButton* btnSet = nullptr;
  QToolButton* btnAttendance = nullptr;
  QToolButton* btnLinkCardDev = nullptr;
  QToolButton* btnUnLinkCardDev = nullptr;
  QToolButton* btnReadCard = nullptr;
  QToolButton* btnUpgrade = nullptr;
  QToolButton* btnExit = nullptr;
  QLabel* imgLink = nullptr;
  QLabel* lblLink = nullptr;
  QLabel* imgUnLink = nullptr;
  QLabel* lblUnLink = nullptr;
  QLabel* imgReadCard = nullptr;
  QLabel* lblReadCard = nullptr;
  QWebEngineView* WebBrowser = nullptr;
  StatusPanels* StatusBar = nullptr;
  QProgressBar* WebProgress = nullptr;
  QSystemTrayIcon* TrayIcon1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* menuShow = nullptr;
  QAction* menuHide = nullptr;
  QAction* menuExit = nullptr;

 signals:
  // A read reached the page; `delivered` tells whether SetCardID ran.
  void cardHandedToPage(bool delivered);

 public slots:
  void btnSetClick();
  void btnAttendanceClick();
  void btnLinkCardDevClick();
  void btnUnLinkCardDevClick();
  void btnReadCardClick();
  void btnUpgradeClick();
  void btnExitClick();
  void menuShowClick();
  void menuHideClick();
  void menuExitClick();
  void TrayIcon1DblClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool FormCloseQuery();
  void buildToolbar();
  void buildBrowser();
  void buildStatusBar();
  void buildTrayIcon();
  QToolButton* addToolButton(const QString& name, const QString& caption, const QIcon& icon, int left);
  void addInactiveLook(QLabel*& picture, QLabel*& caption, const QString& name, const QString& text, const QIcon& icon,
                       QPoint pictureAt, QPoint captionAt);

  DeskEnvironment environment_;
  ConfigStore config_;
  CardReader reader_;
  QUrl startPage_;
  bool skinned_ = false;
  bool reading_ = false;
};

}  // namespace desk
