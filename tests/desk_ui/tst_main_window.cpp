// SPDX-License-Identifier: MIT
// TForm1 with real widgets offscreen, the reader simulator on a
// pseudo-terminal and the demo service on loopback: start-up, the reader
// states, the card read with its messages and the hand-over to the page,
// the exit confirmation and the updater launch.
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <memory>
#include <optional>

#include "attendance/ui/attendance_dialog.h"
#include "attendance/ui/form3.h"
#include "desk/config.h"
#include "desk/log.h"
#include "desk/startup.h"
#include "desk/ui/main_window.h"
#include "desk/ui/settings_dialog.h"
#include "desk/ui/skin.h"
#include "desk/ui/status_panels.h"
#include "desk_ui_support.h"
#include "deskservice_process.h"
#include "file_contents.h"
#include "tagport.h"
#include "tagsim/tagsim.h"

using desk::ReaderState;
using desk_ui_test::evaluate;
using desk_ui_test::ExeDir;
using desk_ui_test::RecordingSink;

namespace {

// Drives the desk main window (TForm1) end to end with real widgets: the demo service runs as a
// separate process on loopback, a simulated serial reader sits behind port 0 of the reader
// library, and RecordingSink captures every message box the window raises instead of showing it.
// One shared window, built in initTestCase against the service and the simulator, serves the
// toolbar, status bar, tray and card-read tests, while the other tests build their own window over
// a fresh ExeDir. Reader behaviour is judged two ways: by the visible toolbar controls, compared
// with two fixed patterns, and by the command codes the simulator logged. Hand-over to the page is
// judged by reading window.cardCalls back out of the page. kPageBoundMs is the upper bound, 20 s,
// for every page load and hand-over wait.
constexpr int kPageBoundMs = 20000;

// Points port 0 of the reader library at `path` while it lives.
class ReaderPort {
 public:
  // Saves whatever TAGPORT_COM1 held before overwriting it, so the destructor can put that value
  // back.
  explicit ReaderPort(const std::string& path) : previous_(qgetenv("TAGPORT_COM1")) {
    qputenv("TAGPORT_COM1", QByteArray::fromStdString(path));
  }
  // Restores the value read at construction, so a test's port choice does not leak into the next
  // test.
  ~ReaderPort() { qputenv("TAGPORT_COM1", previous_); }
  // Copying is deleted so that only one object ever restores the variable.
  ReaderPort(const ReaderPort&) = delete;
  ReaderPort& operator=(const ReaderPort&) = delete;

 private:
  QByteArray previous_;
};

// Copies at most 16 bytes into a zero-initialised block, so short input is padded with zero bytes
// and longer input is cut off. For example, "8812" fills the first four bytes and leaves twelve
// zeros.
tagsim::Block blockOf(const QByteArray& bytes) {
  tagsim::Block block{};
  std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), 16), reinterpret_cast<char*>(block.data()));
  return block;
}

// Uses isHidden rather than isVisible, so it reports a control's own shown or hidden flag even
// when the window itself was never shown, as in connectAndDisconnect.
bool isShown(const QWidget* widget) { return !widget->isHidden(); }

// The reader controls that show, in the order of the state table.
QList<bool> readerControls(const desk::TForm1& form) {
  // Order: link button, link picture, link label, then the same three for unlink, then the same
  // three for read.
  return {isShown(form.btnLinkCardDev),   isShown(form.imgLink),     isShown(form.lblLink),
          isShown(form.btnUnLinkCardDev), isShown(form.imgUnLink),   isShown(form.lblUnLink),
          isShown(form.btnReadCard),      isShown(form.imgReadCard), isShown(form.lblReadCard)};
}

// Disconnected shows the link button, hides its picture and label, and does the opposite for
// unlink and read (picture and label shown, button hidden). kConnectedLook is the exact inverse of
// this pattern, entry by entry.
const QList<bool> kDisconnectedLook = {true, false, false, false, true, true, false, true, true};
const QList<bool> kConnectedLook = {false, true, true, true, false, false, true, false, false};

// The commands the reader received, in order.
QList<int> commandsOf(const tagsim::SerialReader& reader) {
  // Takes the command codes of the simulator's exchange log in the order they arrived. layDemoCard
  // empties that log, so the list holds only what happened since then.
  QList<int> commands;
  for (const tagsim::Exchange& exchange : reader.exchanges()) commands.append(exchange.command);
  return commands;
}

// Builds failure text from the codes in lower-case hex, for example {0x4C, 0x41} gives "commands:
// 4c 41".
QString commandsText(const tagsim::SerialReader& reader) {
  QStringList codes;
  for (const int command : commandsOf(reader)) codes.append(QString::number(command, 16));
  return QStringLiteral("commands: ") + codes.join(u' ');
}

// Needs at least two exchanges. The second-to-last must be command 0x45, and the last must be 0x4E
// with the payload 0x0A 0x00; any other tail fails.
bool endsWithHaltAndReset(const tagsim::SerialReader& reader) {
  const auto exchanges = reader.exchanges();
  if (exchanges.size() < 2) return false;
  const auto& halt = exchanges[exchanges.size() - 2];
  const auto& reset = exchanges.back();
  return halt.command == 0x45 && reset.command == 0x4E && reset.payload == std::vector<std::uint8_t>{0x0A, 0x00};
}

// window.cardCalls is a script array of pairs; each becomes "first|second". value() yields an
// empty string for a missing element, and an undefined array converts to an empty list.
QStringList cardCallsOf(QWebEnginePage* page) {
  QStringList calls;
  for (const QVariant& call : evaluate(page, QStringLiteral("window.cardCalls")).toList()) {
    const QVariantList pair = call.toList();
    calls.append(pair.value(0).toString() + u'|' + pair.value(1).toString());
  }
  return calls;
}

// The load may already have finished before the wait begins, so a spy that already holds a signal
// counts as success; otherwise it waits up to kPageBoundMs.
bool waitForPage(QSignalSpy& loaded) { return !loaded.isEmpty() || loaded.wait(kPageBoundMs); }

}  // namespace

// A Qt test object: its private slots run in declaration order, with initTestCase before them and
// cleanupTestCase after them, so the shared members stay alive across every test that uses desk_.
class TstMainWindow : public QObject {
  Q_OBJECT

 private:
  // Shared by the read tests: the demo service, a reader with the demo card
  // and a main window that started against both.
  std::unique_ptr<DeskServiceProcess> service_;
  // Members are destroyed in reverse order, so port_ restores the environment variable before
  // reader_ goes away, and the service outlives all of them.
  std::unique_ptr<tagsim::SerialReader> reader_;
  std::unique_ptr<ReaderPort> port_;
  std::unique_ptr<ExeDir> exe_;
  // Declared last and therefore destroyed first; cleanupTestCase resets it explicitly anyway,
  // after disconnecting the reader.
  std::unique_ptr<desk::TForm1> desk_;

  // Read tests change the card's blocks, keys and faults. This puts back exactly one fresh demo
  // card with no faults, and clears the exchange log so commandsOf sees only the next read.
  void layDemoCard() {
    reader_->faults().clear();
    reader_->model().clear_field();
    reader_->model().add_card(tagsim::demo_card());
    reader_->clear_exchanges();
  }

  // Reloads the demo member page and requires the load to succeed, that is, the loadFinished
  // argument must be true.
  void showMemberPage() {
    QSignalSpy loaded(desk_->WebBrowser, &QWebEngineView::loadFinished);
    desk_->WebBrowser->load(QUrl(service_->url(QStringLiteral("/member?demo=1"))));
    QVERIFY(loaded.wait(kPageBoundMs));
    QCOMPARE(loaded.first().first().toBool(), true);
  }

 private slots:
  // Order matters. The service comes first because the config needs its URLs. The simulator and
  // port come before the window, so FormCreate's start-up connect finds a reader. The spy is
  // attached before show and FormCreate so the start page load cannot be missed.
  void initTestCase() {
    service_ = std::make_unique<DeskServiceProcess>();
    QVERIFY2(service_->started(), qPrintable(service_->errorText()));
    reader_ = std::make_unique<tagsim::SerialReader>();
    port_ = std::make_unique<ReaderPort>(reader_->slave_path());
    layDemoCard();
    exe_ = std::make_unique<ExeDir>();
    // The probe address points at the service's /probe, which the startUp rows show leads to the
    // member page rather than the error page.
    exe_->writeConfig("[System]\nUrl=" + service_->url(QStringLiteral("/member?demo=1")).toUtf8() +
                      "\nHttpCheckUrl=" + service_->url(QStringLiteral("/probe")).toUtf8() + "\n");
    desk::DeskEnvironment environment;
    environment.exeDir = exe_->path();
    desk_ = std::make_unique<desk::TForm1>(environment);
    QSignalSpy loaded(desk_->WebBrowser, &QWebEngineView::loadFinished);
    desk_->show();
    desk_->FormCreate();
    QVERIFY(waitForPage(loaded));
    QCOMPARE(desk_->reader().state(), ReaderState::Connected);
  }

  // Disconnects the shared reader while the window still exists, then destroys the window.
  void cleanupTestCase() {
    if (desk_) desk_->reader().DisconnectReader(false);
    desk_.reset();
  }

  // ---- the window itself -------------------------------------------------

  void startsTransparentUntilStyled() {
    // A window over an empty program folder: opacity is 0 until show applies the skin's style
    // sheet, and then it becomes 1.
    ExeDir exe;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    QCOMPARE(form.windowTitle(), QStringLiteral("Ostrel"));
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(form.windowOpacity(), 0.0);
    form.show();
    QVERIFY(desk::SkinApplied());
    QVERIFY(!qApp->styleSheet().isEmpty());
    QCOMPARE(form.windowOpacity(), 1.0);
  }

  void toolbarLayout() {
    // Each button is 75 px wide and starts 80 px after the previous one (84 = 4 + 80), leaving a 5
    // px gap. The panel height of 81 is 3 + 75 + 3 around the buttons.
    const desk::TForm1& form = *desk_;
    QCOMPARE(form.Panel1->height(), 81);
    const struct {
      QToolButton* button;
      int left;
      const char* caption;
    } buttons[] = {
        {form.btnSet, 4, "系统设置"},
        {form.btnAttendance, 84, "考勤管理"},
        {form.btnLinkCardDev, 164, "连接读卡器"},
        {form.btnUnLinkCardDev, 244, "断开读卡器"},
        {form.btnReadCard, 324, "读取会员卡"},
        {form.btnUpgrade, 404, "在线升级"},
        {form.btnExit, 484, "退出系统"},
    };
    // Each toolbar button is checked for parent, exact geometry, caption, icon size,
    // text-under-icon style and a non-empty 48-pixel icon.
    for (const auto& [button, left, caption] : buttons) {
      QCOMPARE(button->parentWidget(), form.Panel1);
      QCOMPARE(button->geometry(), QRect(left, 3, 75, 75));
      QCOMPARE(button->text(), QString::fromUtf8(caption));
      QCOMPARE(button->iconSize(), QSize(48, 48));
      QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
      QVERIFY2(!button->icon().pixmap(48, 48).isNull(), caption);
    }
    // The pictures and labels that stand in for the link, unlink and read buttons. Each picture
    // sits 14 px right of its button (178 = 164 + 14) and each caption 8 px right (172 = 164 + 8).
    const struct {
      QLabel* picture;
      QPoint pictureAt;
      QLabel* caption;
      QPoint captionAt;
      const char* text;
    } inactive[] = {
        {form.imgLink, {178, 9}, form.lblLink, {172, 61}, "连接读卡器"},
        {form.imgUnLink, {258, 9}, form.lblUnLink, {252, 61}, "断开读卡器"},
        {form.imgReadCard, {338, 8}, form.lblReadCard, {332, 61}, "读取会员卡"},
    };
    for (const auto& [picture, pictureAt, caption, captionAt, text] : inactive) {
      QCOMPARE(picture->geometry(), QRect(pictureAt, QSize(48, 48)));
      QVERIFY(!picture->pixmap().isNull());
      QCOMPARE(caption->pos(), captionAt);
      QCOMPARE(caption->text(), QString::fromUtf8(text));
    }
  }

  // The status bar has four panels: panel 0 hosts the progress bar, and panels 1 to 3 show the
  // texts of kSupportTexts in order.
  void statusBarHostsTheProgress() {
    desk::TForm1& form = *desk_;
    QCOMPARE(form.StatusBar->height(), 24);
    QCOMPARE(form.StatusBar->panelCount(), 4);
    for (int panel = 1; panel <= 3; ++panel) {
      QCOMPARE(form.StatusBar->panelText(panel), QString::fromUtf8(desk::kSupportTexts[panel - 1]));
    }
    // Panel widths follow from the differences between their left edges: 185 px for panel 0, 200
    // px each for panels 1 and 2.
    QCOMPARE(form.StatusBar->panelRect(1).left() - form.StatusBar->panelRect(0).left(), 185);
    QCOMPARE(form.StatusBar->panelRect(2).left() - form.StatusBar->panelRect(1).left(), 200);
    QCOMPARE(form.StatusBar->panelRect(3).left() - form.StatusBar->panelRect(2).left(), 200);
    QCOMPARE(form.WebProgress->parentWidget(), form.StatusBar);
    QCOMPARE(form.WebProgress->geometry(), form.StatusBar->panelRect(0));
    // The shared window is taken out of maximised state and resized twice, and the progress bar
    // must follow panel 0 each time. The window stays unmaximised for the tests that follow.
    form.showNormal();
    form.resize(700, 300);
    QCOMPARE(form.WebProgress->geometry(), form.StatusBar->panelRect(0));
    form.resize(900, 500);
    QCOMPARE(form.WebProgress->geometry(), form.StatusBar->panelRect(0));
    // The last panel ends 3 px short of the bar's right edge.
    QCOMPARE(form.StatusBar->panelRect(3).right(), form.StatusBar->width() - 3);

    // The first argument becomes the value and the second the maximum: 30 of 200.
    form.WebBrowserProgressChange(30, 200);
    QCOMPARE(form.WebProgress->maximum(), 200);
    QCOMPARE(form.WebProgress->value(), 30);
    // A load at 100 of 100 fills the bar.
    form.WebBrowserProgressChange(100, 100);
    QCOMPARE(form.WebProgress->value(), 100);
  }

  void trayIconAndItsMenu() {
    const desk::TForm1& form = *desk_;
    // The tray icon is visible and uses PopupMenu1 as its context menu.
    QCOMPARE(form.TrayIcon1->toolTip(), QStringLiteral("Ostrel"));
    QVERIFY(form.TrayIcon1->isVisible());
    QVERIFY(!form.TrayIcon1->icon().isNull());
    QCOMPARE(form.TrayIcon1->contextMenu(), form.PopupMenu1);
    QStringList items;
    for (const QAction* action : form.PopupMenu1->actions()) {
      // Separators have no text, so they are recorded as a dash to keep their position in the
      // list.
      items.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    QCOMPARE(items, (QStringList{"显示", "隐藏", "—", "退出"}));
  }

  // A double click on the tray icon does not bring back a window hidden from the menu, but it does
  // restore a minimised one.
  void hideShowAndDoubleClick() {
    desk::TForm1& form = *desk_;
    form.show();
    form.menuHide->trigger();
    QVERIFY(!form.isVisible());
    form.TrayIcon1DblClick();
    QVERIFY2(!form.isVisible(), "a double click does not undo 隐藏");
    form.menuShow->trigger();
    QVERIFY(form.isVisible());
    form.showMinimized();
    form.TrayIcon1DblClick();
    QVERIFY(!form.isMinimized());
  }

  // ---- start-up ------------------------------------------------------------

  void startPageChoice_data() {
    QTest::addColumn<QString>("probeBody");
    QTest::addColumn<bool>("errorPage");
    // Only a body of exactly "0" selects the error page. A trailing line break, a leading blank,
    // "00" and an empty body all keep the configured address.
    QTest::newRow("0: unavailable") << "0" << true;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("empty body") << "" << false;
    QTest::newRow("0 and a line break") << "0\r\n" << false;
    QTest::newRow("blank before 0") << " 0" << false;
    QTest::newRow("00") << "00" << false;
  }

  void startPageChoice() {
    QFETCH(QString, probeBody);
    QFETCH(bool, errorPage);
    // The error page is Error.html in the given program folder, as a file URL; otherwise the
    // configured member URL is returned unchanged.
    const QUrl page =
        desk::StartPage(probeBody, QStringLiteral("http://127.0.0.1:8080/member"), QStringLiteral("/opt/desk"));
    QCOMPARE(page, errorPage ? QUrl::fromLocalFile(QStringLiteral("/opt/desk/Error.html"))
                             : QUrl(QStringLiteral("http://127.0.0.1:8080/member")));
  }

  void startUp_data() {
    // "none" starts no service and writes no config. "probe-zero" starts the service with a fault
    // that makes its probe answer 0. "service" and "unreachable" start a normal service, but
    // "unreachable" replaces the probe address with a closed port.
    QTest::addColumn<QString>("setup");  // none | service | probe-zero | unreachable
    QTest::addColumn<QString>("probePath");
    QTest::addColumn<bool>("errorPage");
    // With no config at all the probe address is empty, and the window must fall back to the error
    // page.
    QTest::newRow("first start: no config.ini, empty probe address") << "none"
                                                                     << "" << true;
    QTest::newRow("probe answers 1") << "service"
                                     << "/probe" << false;
    QTest::newRow("probe answers 0") << "probe-zero"
                                     << "/probe" << true;
    QTest::newRow("probe answers an empty body") << "service"
                                                 << "/echo?text=" << false;
    QTest::newRow("probe answers 0 and a line break") << "service"
                                                      << "/echo?text=0%0D%0A" << false;
    // A chunked "0" still selects the error page, so the body is judged after the chunks are
    // joined.
    QTest::newRow("probe answers 0 in chunks") << "service"
                                               << "/echo?text=0&framing=chunked" << true;
    // An HTTP 500 answer selects the error page whatever its body.
    QTest::newRow("probe answers HTTP 500") << "service"
                                            << "/status?code=500" << true;
    QTest::newRow("service unreachable") << "unreachable"
                                         << "" << true;
  }

  void startUp() {
    QFETCH(QString, setup);
    QFETCH(QString, probePath);
    QFETCH(bool, errorPage);
    // Empty for "none"; otherwise the service is started with or without the probe fault.
    std::optional<DeskServiceProcess> service;
    if (setup == u"probe-zero") {
      service.emplace(QStringList{QStringLiteral("--fault"), QStringLiteral("probe-zero")});
    } else if (setup != u"none") {
      service.emplace();
    }
    if (service) QVERIFY2(service->started(), qPrintable(service->errorText()));
    QString probe = service ? service->url(probePath) : QString();
    if (setup == u"unreachable") {
      // A loopback port that was just given up: nothing listens there.
      QTcpServer closed;
      // Listening picks a free loopback port. The server is destroyed at the end of this block, so
      // nothing answers at that port afterwards.
      QVERIFY(closed.listen(QHostAddress::LocalHost));
      probe = QStringLiteral("http://127.0.0.1:%1/probe").arg(closed.serverPort());
    }

    ExeDir exe;
    // Error.html is copied beside the program so that the error page's title can be compared after
    // it loads.
    QVERIFY(QFile::copy(QStringLiteral(DESK_ERROR_PAGE), exe.file(QStringLiteral("Error.html"))));
    QString memberUrl;
    // For "none" no config is written, so start-up itself must create config.ini.
    if (service) {
      memberUrl = service->url(QStringLiteral("/member?demo=1"));
      exe.writeConfig("[System]\nUrl=" + memberUrl.toUtf8() + "\nHttpCheckUrl=" + probe.toUtf8() + "\n");
    }

    // No reader at this port: the silent connect fails without a word.
    ReaderPort noReader(exe.file(QStringLiteral("no-reader")).toStdString());
    // Any message raised from here on is recorded; the test expects none at all.
    RecordingSink sink;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    // Attached before show and FormCreate so the start page load is caught.
    QSignalSpy loaded(form.WebBrowser, &QWebEngineView::loadFinished);
    form.show();
    form.FormCreate();
    QVERIFY(waitForPage(loaded));

    // On first start the created config holds exactly five empty System keys. CRLF is normalised,
    // so either line ending passes.
    if (setup == u"none") {
      QCOMPARE(exe.readConfig().replace("\r\n", "\n"),
               QByteArray("[System]\nUrl=\nUpdateUrl=\nUserName=\nPassword=\nCompany=\n"));
    }
    if (errorPage) {
      QCOMPARE(form.WebBrowser->url(), QUrl::fromLocalFile(exe.file(QStringLiteral("Error.html"))));
      QCOMPARE(form.WebBrowser->title(), QStringLiteral("无法连接服务"));
    } else {
      QCOMPARE(form.WebBrowser->url(), QUrl(memberUrl));
      QCOMPARE(form.WebBrowser->title(), QStringLiteral("会员管理系统 - 会员"));
    }
    // No message is shown, whatever page was chosen, and the failed start-up connect leaves the
    // reader disconnected.
    QCOMPARE(sink.texts(), QStringList());
    QCOMPARE(form.reader().state(), ReaderState::Disconnected);
    QCOMPARE(readerControls(form), kDisconnectedLook);
  }

  // A program installed where it may not write: the operator learns why,
  // and the window still comes up, on the error page.
  void startUpWhereConfigCannotBeCreated() {
    // The program folder is a nested path that does not exist under ExeDir, so config.ini cannot
    // be created there.
    ExeDir exe;
    const QString protectedDir = exe.file(QStringLiteral("missing/deeper"));
    ReaderPort noReader(exe.file(QStringLiteral("no-reader")).toStdString());
    RecordingSink sink;
    desk::DeskEnvironment environment;
    environment.exeDir = protectedDir;
    desk::TForm1 form(environment);
    form.show();
    form.FormCreate();
    // The message text uses native separators for the config path.
    const QString configPath = QDir::toNativeSeparators(QDir(protectedDir).filePath(QStringLiteral("config.ini")));
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("Unable to write to ") + configPath});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    // The start page is still Error.html in that folder, even though no such file exists there.
    QCOMPARE(form.startPage(), QUrl::fromLocalFile(QDir(protectedDir).filePath(QStringLiteral("Error.html"))));
  }

  // An installed program: config.ini in the user's folder, Error.html and the
  // updater still beside the program. Start-up clears what interrupted
  // writes left in the folder in use and creates config.ini there, with the
  // five empty System keys.
  void startUpWithSettingsInTheUsersFolder() {
    // The Error.html copy lives beside the program while config.ini lives in a separate user
    // folder.
    ExeDir exe;
    QVERIFY(QFile::copy(QStringLiteral(DESK_ERROR_PAGE), exe.file(QStringLiteral("Error.html"))));
    const QString userFolder = exe.file(QStringLiteral("home/.config/memberdesk"));
    QVERIFY(QDir().mkpath(userFolder));
    // An empty file whose name follows the temporary-file pattern; start-up must delete it.
    const QString leftover = QStringLiteral("config.ini.memberdesk-AbCdEf.tmp");
    QFile stale(QDir(userFolder).filePath(leftover));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    ReaderPort noReader(exe.file(QStringLiteral("no-reader")).toStdString());
    RecordingSink sink;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    environment.configDir = userFolder;
    // The probe is injected and answers "0", so the error page is chosen without any network call.
    environment.probe = [](const QString&) { return QStringLiteral("0"); };
    desk::TForm1 form(environment);
    form.show();
    form.FormCreate();

    QCOMPARE(form.config().filePath(), QDir(userFolder).filePath(QStringLiteral("config.ini")));
    // Hidden files are listed too, and only config.ini may remain, so the leftover was removed.
    QCOMPARE(QDir(userFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("config.ini")});
    QFile created(form.config().filePath());
    QVERIFY(created.open(QIODevice::ReadOnly));
    QCOMPARE(created.readAll().replace("\r\n", "\n"),
             QByteArray("[System]\nUrl=\nUpdateUrl=\nUserName=\nPassword=\nCompany=\n"));
    // Nothing may be written beside the program when a config folder is given.
    QVERIFY2(!QFileInfo::exists(exe.file(QStringLiteral("config.ini"))), "nothing written beside the program");
    QCOMPARE(form.startPage(), QUrl::fromLocalFile(exe.file(QStringLiteral("Error.html"))));
    QCOMPARE(sink.texts(), QStringList());

    // The settings dialog opened from the toolbar works on the same file.
    QTimer::singleShot(0, [&] {
      // Queued with zero delay, this runs inside the dialog's modal event loop, once the dialog is
      // the active modal widget.
      auto* dialog = qobject_cast<desk::TForm2*>(QApplication::activeModalWidget());
      QVERIFY(dialog != nullptr);
      // The save button's tooltip ends with the config path in native separators, which ties the
      // dialog to the user folder's file.
      QVERIFY(dialog->btnSave->toolTip().endsWith(QDir::toNativeSeparators(form.config().filePath())));
      dialog->btnClose->click();
    });
    // The click blocks until the dialog closes; the queued lambda closes it, so the test can go
    // on.
    form.btnSet->click();
  }

  // ---- reader states -------------------------------------------------------

  void connectAndDisconnect() {
    // The window here is never shown; readerControls still works because it checks each control's
    // own hidden flag.
    tagsim::SerialReader reader;
    ReaderPort port(reader.slave_path());
    ExeDir exe;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    RecordingSink sink;
    QCOMPARE(readerControls(form), kDisconnectedLook);

    form.btnLinkCardDev->click();
    QCOMPARE(form.reader().state(), ReaderState::Connected);
    // A successful connect leaves a positive handle.
    QVERIFY(form.reader().handle() > 0);
    QCOMPARE(readerControls(form), kConnectedLook);

    const auto handle = form.reader().handle();
    form.btnUnLinkCardDev->click();
    QCOMPARE(form.reader().state(), ReaderState::Disconnected);
    QCOMPARE(form.reader().handle(), handle);  // a disconnect keeps the handle
    QCOMPARE(readerControls(form), kDisconnectedLook);

    // The handle is closed now: a second disconnect fails and says so,
    // leaving the state as it was.
    form.btnUnLinkCardDevClick();
    // Exactly one message, with the error caption.
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("断开连接读卡器失败")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QCOMPARE(readerControls(form), kDisconnectedLook);

    // Reconnecting after the failed disconnect works, and adds no message: the count stays at one.
    form.btnLinkCardDev->click();
    QCOMPARE(readerControls(form), kConnectedLook);
    QCOMPARE(sink.messages.size(), 1);
    // Disconnects without going through the button, so the simulator is released before it is
    // destroyed.
    form.reader().DisconnectReader(false);
  }

  void connectWithoutAReader() {
    ExeDir exe;
    // The port points at a file that does not exist inside ExeDir, so opening it fails.
    ReaderPort port(exe.file(QStringLiteral("no-reader")).toStdString());
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    RecordingSink sink;
    form.btnLinkCardDev->click();
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("初始化读卡器失败，检查是否正确连接读卡器")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Error);
    // A failed connect leaves the controls in the disconnected look.
    QCOMPARE(readerControls(form), kDisconnectedLook);
  }

  // rf_init's own status probe passes; the status call after it fails.
  void statusFailsAfterTheReaderOpened_data() {
    // Silent is the start-up path; non-silent is the connect button's path.
    QTest::addColumn<bool>("silent");
    QTest::newRow("silent, at start-up") << true;
    QTest::newRow("from the connect button") << false;
  }

  void statusFailsAfterTheReaderOpened() {
    QFETCH(bool, silent);
    // The log callback is set up before the reader exists, so it reaches the reader's faults
    // through this pointer and ignores frames until it is filled in.
    std::atomic<tagsim::Faults*> faults{nullptr};
    std::atomic<int> frames{0};
    tagsim::SerialReader::Options options;
    // On the second "frame " line it sets BadCheck, so the exchange after the first one gets a
    // garbled reply.
    options.log = [&](const std::string& line) {
      // The second frame is the status call after rf_init's probe.
      if (line.rfind("frame ", 0) == 0 && ++frames == 2 && faults) faults.load()->set(tagsim::Fault::BadCheck);
    };
    tagsim::SerialReader reader(options);
    faults = &reader.faults();
    ReaderPort port(reader.slave_path());
    ExeDir exe;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    RecordingSink sink;
    // Calls the connect directly, with the chosen silence, and applies its result to the controls.
    form.applyReaderState(form.reader().ConnectReader(silent));
    QVERIFY(form.reader().handle() > 0);
    // The handle opened, but the status recorded afterwards is not zero.
    QVERIFY(form.reader().lastStatus() != 0);
    // The first two exchanges are both command 0x4F.
    QCOMPARE(commandsOf(reader).mid(0, 2), (QList<int>{0x4F, 0x4F}));
    // The silent path reports nothing and still shows the connected look, despite the failed
    // status.
    if (silent) {
      QCOMPARE(sink.texts(), QStringList());
      QCOMPARE(readerControls(form), kConnectedLook);
    } else {
      QCOMPARE(sink.texts(), QStringList{QStringLiteral("获取读卡器状态失败，请重试或重新插拔读卡器")});
      QCOMPARE(readerControls(form), kDisconnectedLook);
      // The message says to try again: the link the failed attempt left open
      // must not keep the port from opening.
      reader.faults().clear();
      // With the faults cleared, the retry connects and adds no second message.
      form.btnLinkCardDev->click();
      QCOMPARE(sink.messages.size(), 1);
      QCOMPARE(readerControls(form), kConnectedLook);
    }
    // Faults are cleared before the disconnect so it gets clean replies.
    reader.faults().clear();
    form.reader().DisconnectReader(false);
  }

  // ---- the read sequence ---------------------------------------------------

  void readWithoutAReader() {
    // This window was never connected, so the read stops at the missing handle without touching
    // any reader.
    ExeDir exe;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 form(environment);
    RecordingSink sink;
    form.btnReadCardClick();
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("未发现读卡器，请检查是否安装并正确连接！")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    // The handle is still 0 after the failed read.
    QCOMPARE(form.reader().handle(), 0);
  }

  void readFailures_data() {
    // failingCommand must appear among the exchanges, and logged must appear in the program log.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("failingCommand");
    QTest::addColumn<QString>("logged");
    QTest::newRow("key load refused")
        << "bad-check"
        << "读卡器加载KEY错误" << 0x4C
        << "reader: rf_load_key_hex -> status -16: the reader's reply was garbled (its check failed)";
    QTest::newRow("no card on the reader")
        << "no-card"
        << "读取会员卡SN错误,请检查是否放置会员卡" << 0x41 << "reader: rf_card -> status 1: reader status 1";
    // The answer to the request comes with one of its two bytes.
    QTest::newRow("short reply") << "short-reply"
                                 << "读取会员卡SN错误,请检查是否放置会员卡" << 0x41
                                 << "reader: rf_card -> status -101: the reader's reply was shorter than the command's "
                                    "reply";
    // The sector key is replaced on the card, so authenticating with the demo key fails.
    QTest::newRow("wrong key on the card")
        << "wrong-key"
        << "会员卡KEY验证错误" << 0x44 << "reader: rf_authentication -> status 2: reader status 2";
    QTest::newRow("card number block unreadable")
        << "deny-block-4"
        << "读取会员卡卡号错误" << 0x46 << "reader: rf_read block 4 -> status 4: reader status 4";
    QTest::newRow("password block unreadable")
        << "deny-block-5"
        << "读取会员卡密码错误" << 0x46 << "reader: rf_read block 5 -> status 4: reader status 4";
  }

  // Runs against the shared window and simulator, which stay connected between rows.
  void readFailures() {
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(int, failingCommand);
    QFETCH(QString, logged);
    layDemoCard();
    // Empties the page's call record. The trailing "1" gives the script a defined result, so
    // isValid confirms that it ran.
    QVERIFY(evaluate(desk_->WebBrowser->page(), QStringLiteral("window.cardCalls.length = 0; 1")).isValid());
    constexpr tagsim::Key kOtherKey = {1, 2, 3, 4, 5, 6};
    constexpr tagsim::Key kKeyB = {0, 0, 0, 0, 0, 0};
    // Rewrites sector 1 with the demo key A, the given access conditions and an all-zero key B.
    const auto setAccess = [&](const tagsim::AccessConditions& conditions) {
      QVERIFY(reader_->model().update_card(tagsim::kDemoUid, [&](tagsim::Card& card) {
        card.set_sector_keys(1, tagsim::kDemoKeyA, conditions, kKeyB);
      }));
    };
    if (setup == u"bad-check") {
      reader_->faults().set(tagsim::Fault::BadCheck);
    } else if (setup == u"no-card") {
      reader_->model().clear_field();
    } else if (setup == u"wrong-key") {
      QVERIFY(reader_->model().update_card(tagsim::kDemoUid, [&](tagsim::Card& card) {
        card.set_sector_keys(1, kOtherKey, {0, 0, 0, 1}, kKeyB);
      }));
    } else if (setup == u"deny-block-4") {
      // Confirms the simulator's access code 7 forbids data reads with key A, so the deny rows
      // really deny.
      QVERIFY(!tagsim::data_read_allowed(7, tagsim::KeyType::A));
      setAccess({7, 0, 0, 1});
    } else if (setup == u"deny-block-5") {
      setAccess({0, 7, 0, 1});
    } else if (setup == u"short-reply") {
      // A count of 2 makes both the first and the second replies short.
      reader_->faults().set(tagsim::Fault::ShortReply, 2);  // the key load's empty reply, then the request's
    }

    RecordingSink sink;
    // The failed call in the program's log, its status in number and words.
    const QTemporaryDir logFolder;
    {
      // The program log lives only around the click, so it is complete before the file is read.
      const desk::ProgramLog log(logFolder.path());
      desk_->btnReadCard->click();
    }
    // The log file is memberdesk.log inside the temporary folder.
    const QString log =
        QString::fromUtf8(testsupport::FileContents(QDir(logFolder.path()).filePath(QStringLiteral("memberdesk.log"))));
    QVERIFY2(log.contains(logged), qPrintable(log));
    QCOMPARE(sink.texts(), QStringList{message});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Error);
    // The message box is owned by the main window.
    QCOMPARE(sink.messages[0].owner, desk_.get());
    QVERIFY(commandsOf(*reader_).contains(failingCommand));
    // Even after a failure, the exchanges must end with the 0x45 and 0x4E pair; on failure the
    // commands are printed.
    QVERIFY2(endsWithHaltAndReset(*reader_), qPrintable(commandsText(*reader_)));
    // A failed read leaves the reader connected and the controls unchanged.
    QCOMPARE(desk_->reader().state(), ReaderState::Connected);
    QCOMPARE(readerControls(*desk_), kConnectedLook);
    reader_->faults().clear();
    // Nothing reached the page.
    QCOMPARE(cardCallsOf(desk_->WebBrowser->page()), QStringList());
  }

  void readHandsTheCardToThePage_data() {
    QTest::addColumn<QByteArray>("block4");
    QTest::addColumn<QByteArray>("block5");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    // The number block holds GBK-encoded text that must come back decoded.
    const QByteArray gbk = QStringEncoder("GBK").encode(QStringLiteral("会员€甲"));
    // Blanks around the card number are dropped: "  20240617 " arrives as "20240617".
    QTest::newRow("the demo card") << QByteArray("  20240617 ") << QByteArray("8812") << "20240617"
                                   << "8812";
    // Text that would break out of a script string must arrive literally, with no navigation.
    QTest::newRow("script break-out across both texts")
        << QByteArray("');location=('") << QByteArray("http://x/');('") << "');location=('"
        << "http://x/');('";
    QTest::newRow("quotes, backslashes, line breaks")
        << QByteArray("1'2\"3\\4\n5\r6") << QByteArray("a\\'b</script>") << "1'2\"3\\4\n5\r6"
        << "a\\'b</script>";
    QTest::newRow("GBK text") << gbk << QByteArray("\xb0\xa1 \xb0\xa2") << QStringLiteral("会员€甲")
                              << QStringLiteral("啊 阿");
    // A zero byte first ends the text there, so the number is empty and the bytes after it are
    // ignored.
    QTest::newRow("empty card number") << QByteArray(
                                              "\0"
                                              "99",
                                              3)
                                       << QByteArray("7") << ""
                                       << "7";
    // Sixteen bytes without a zero byte are all kept.
    QTest::newRow("sixteen bytes, no zero byte")
        << QByteArray("ABCDEFGHIJKLMNOP") << QByteArray("0123456789abcdef") << "ABCDEFGHIJKLMNOP"
        << "0123456789abcdef";
  }

  void readHandsTheCardToThePage() {
    QFETCH(QByteArray, block4);
    QFETCH(QByteArray, block5);
    QFETCH(QString, number);
    QFETCH(QString, password);
    layDemoCard();
    // Reloads the member page only if an earlier test left the browser elsewhere.
    if (desk_->WebBrowser->url() != QUrl(service_->url(QStringLiteral("/member?demo=1")))) showMemberPage();
    QVERIFY(evaluate(desk_->WebBrowser->page(), QStringLiteral("window.cardCalls.length = 0; 1")).isValid());
    // Writes both blocks through blockOf, so each is zero-padded or cut to 16 bytes.
    QVERIFY(reader_->model().update_card(tagsim::kDemoUid, [&](tagsim::Card& card) {
      card.set_block(4, blockOf(block4));
      card.set_block(5, blockOf(block5));
    }));
    // Recorded so the test can check that the hand-over did not navigate away.
    const QUrl shown = desk_->WebBrowser->url();
    // Only the demo card row takes before and after pictures.
    const bool picture = QByteArray(QTest::currentDataTag()) == "the demo card";
    QImage before;
    if (picture) {
      // A normal 900 by 560 window and a mouse move over the page, so the grabbed image is not
      // empty.
      desk_->showNormal();
      desk_->resize(900, 560);
      QTest::mouseMove(desk_->WebBrowser);
      QTRY_VERIFY(!desk_->WebBrowser->grab().toImage().isNull());
      before = desk_->WebBrowser->grab().toImage();
    }

    RecordingSink sink;
    // The signal's boolean argument tells whether the page took the card.
    QSignalSpy handed(desk_.get(), &desk::TForm1::cardHandedToPage);
    desk_->btnReadCard->click();
    QVERIFY(handed.wait(kPageBoundMs));
    QCOMPARE(handed.first().first().toBool(), true);
    QCOMPARE(sink.texts(), QStringList());
    // Exactly one call, with the decoded number and password.
    QCOMPARE(cardCallsOf(desk_->WebBrowser->page()), QStringList{number + u'|' + password});
    QCOMPARE(desk_->WebBrowser->url(), shown);
    // A full successful read runs nine commands, and the two 0x46 commands read blocks 4 and 5.
    QCOMPARE(commandsOf(*reader_), (QList<int>{0x4C, 0x41, 0x42, 0x43, 0x44, 0x46, 0x46, 0x45, 0x4E}));
    QVERIFY(endsWithHaltAndReset(*reader_));

    if (picture) {
      const QString found =
          evaluate(desk_->WebBrowser->page(), QStringLiteral("document.getElementById('member').textContent"))
              .toString();
      // The page shows the demo member's name once SetCardID has run.
      QVERIFY2(found.contains(QStringLiteral("王小明")), qPrintable(found));
      // The picture is an artifact, not a check: wait (bounded) for the page
      // to paint what SetCardID changed, and take it either way.
      (void)QTest::qWaitFor([&] { return desk_->WebBrowser->grab().toImage() != before; }, 5000);
      // The picture is saved beside the test executable.
      const QString path =
          QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("main_window_after_read.png"));
      QVERIFY(desk_->grab().save(path));
    }
  }

  // The texts arrive through a real script engine exactly as they were.
  void literalsSurviveTheScriptEngine_data() {
    // JavaScriptStringLiteral must produce a literal that evaluates back to the exact same text.
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("'\"`");
    QTest::newRow("backslashes") << QStringLiteral("\\\\n\\u0041");
    QTest::newRow("line and paragraph separators") << QStringLiteral("a\u2028b\u2029c\nd\re");
    QTest::newRow("script end") << QStringLiteral("</script><script>x()</script>");
    QTest::newRow("template and comment") << QStringLiteral("${1}/*x*/<!--");
    QTest::newRow("outside the BMP") << QStringLiteral("😀𠀀");
    // The explicit length of 4 keeps the leading NUL, which would otherwise end the string.
    QTest::newRow("controls") << QString::fromUtf16(u"\u0000\u0001\u001f\u007f", 4);
  }

  void literalsSurviveTheScriptEngine() {
    QFETCH(QString, text);
    const QVariant back = evaluate(desk_->WebBrowser->page(), desk::JavaScriptStringLiteral(text));
    QCOMPARE(back.toString(), text);
  }

  void pageCannotTakeTheCard_data() {
    QTest::addColumn<QString>("page");
    // Each page fails differently: no SetCardID, the login page, or a SetCardID that throws.
    QTest::newRow("page without SetCardID") << "/plain";
    QTest::newRow("login page") << "/";
    QTest::newRow("SetCardID throws") << "throws";
  }

  void pageCannotTakeTheCard() {
    QFETCH(QString, page);
    layDemoCard();
    QSignalSpy loaded(desk_->WebBrowser, &QWebEngineView::loadFinished);
    // Inline HTML whose SetCardID throws, with the service root as base URL.
    if (page == u"throws") {
      desk_->WebBrowser->setHtml(QStringLiteral("<script>function SetCardID(a,b){throw new Error('x');}</script>"),
                                 QUrl(service_->url(QStringLiteral("/"))));
    } else {
      desk_->WebBrowser->load(QUrl(service_->url(page)));
    }
    QVERIFY(loaded.wait(kPageBoundMs));

    RecordingSink sink;
    QSignalSpy handed(desk_.get(), &desk::TForm1::cardHandedToPage);
    desk_->btnReadCard->click();
    QVERIFY(handed.wait(kPageBoundMs));
    // The hand-over reports false, the operator is told to log in first, and the reader is still
    // halted and reset and stays connected.
    QCOMPARE(handed.first().first().toBool(), false);
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("请先登录系统")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QVERIFY(endsWithHaltAndReset(*reader_));
    QCOMPARE(desk_->reader().state(), ReaderState::Connected);
  }

  // ---- exit ----------------------------------------------------------------

  void exitAsksFirst_data() {
    // hiddenFirst hides the window from the tray menu before the exit is requested.
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<bool>("hiddenFirst");
    QTest::addColumn<QString>("how");
    QTest::newRow("退出系统, OK") << true << false << "button";
    QTest::newRow("退出系统, Cancel") << false << false << "button";
    QTest::newRow("menu 退出 while hidden, OK") << true << true << "menu";
    QTest::newRow("menu 退出 while hidden, Cancel") << false << true << "menu";
    QTest::newRow("window closed, Cancel") << false << false << "close";
  }

  void exitAsksFirst() {
    QFETCH(bool, answerOk);
    QFETCH(bool, hiddenFirst);
    QFETCH(QString, how);
    ExeDir exe;
    QList<int> ended;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    // endProgram only records the exit code, so the test process keeps running.
    environment.endProgram = [&](int code) { ended.append(code); };
    desk::TForm1 form(environment);
    form.show();
    if (hiddenFirst) form.menuHide->trigger();
    RecordingSink sink;
    // The first question is answered with OK or Cancel as the row says.
    sink.answers = {answerOk};
    if (how == u"button") form.btnExit->click();
    if (how == u"menu") form.menuExit->trigger();
    // Closing the window asks the same question.
    if (how == u"close") form.close();

    // Only the question: the quiet disconnect of a reader that was never
    // connected fails without a word.
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("确定退出系统吗？")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Question);
    QCOMPARE(sink.messages[0].buttons, desk::MessageButtons::OkCancel);
    // OK ends with code 0 and hides the tray icon. Cancel keeps the icon, and the window keeps the
    // visibility it had.
    if (answerOk) {
      QCOMPARE(ended, QList<int>{0});
      QVERIFY(!form.TrayIcon1->isVisible());
    } else {
      QCOMPARE(ended, QList<int>());
      QVERIFY(form.TrayIcon1->isVisible());
      QCOMPARE(form.isVisible(), !hiddenFirst);
    }
  }

  void exitDisconnectsTheReader() {
    tagsim::SerialReader reader;
    ReaderPort port(reader.slave_path());
    ExeDir exe;
    QList<int> ended;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    environment.endProgram = [&](int code) { ended.append(code); };
    desk::TForm1 form(environment);
    // Connects through the click handler directly, before the window is shown.
    form.btnLinkCardDevClick();
    QCOMPARE(form.reader().state(), ReaderState::Connected);
    RecordingSink sink;
    form.show();
    // No answer is queued, yet the program is expected to end with code 0.
    form.btnExit->click();
    QCOMPARE(ended, QList<int>{0});
    QCOMPARE(form.reader().state(), ReaderState::Disconnected);
    // The port is free again: another open succeeds.
    const std::int32_t again = rf_init(0, 115200);
    QVERIFY(again > 0);
    rf_exit(again);
  }

  // ---- toolbar actions -----------------------------------------------------

  // The program's own wiring: a new attendance dialog on every press, owned
  // by the main window, shown without waiting.
  void attendanceOpensANewDialogEachPress() {
    ExeDir exe;
    // The config has a company but no clock settings.
    exe.writeConfig("[System]\nCompany=A\n");
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    environment.openAttendance = attendance::ShowAttendanceDialog;
    desk::TForm1 form(environment);
    form.show();
    RecordingSink sink;  // the dialog may complain about the missing clock settings
    form.btnAttendance->click();
    form.btnAttendance->click();
    // Both dialogs are children of the window, and they are distinct.
    const QList<attendance::TForm3*> dialogs = form.findChildren<attendance::TForm3*>();
    QCOMPARE(dialogs.size(), 2);
    QVERIFY(dialogs[0] != dialogs[1]);
    for (const attendance::TForm3* dialog : dialogs) {
      // Drawn first, then connected (here: refused for want of settings).
      QVERIFY(QTest::qWaitFor([dialog] { return dialog->hasAttemptedConnection(); }, 20000));
      QVERIFY(dialog->isVisible());
      QVERIFY(!dialog->isModal());
      QCOMPARE(dialog->parentWidget(), &form);
    }
    // No dialog is modal, so no press blocked.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void upgradeStartsTheUpdater() {
    ExeDir exe;
    const QString marker = exe.file(QStringLiteral("started.txt"));
    QFile updater(exe.file(QStringLiteral("Update")));
    QVERIFY(updater.open(QIODevice::WriteOnly));
    // The updater script appends "started N" to the marker, where N is its argument count.
    updater.write("#!/bin/sh\necho \"started $#\" >> '" + marker.toUtf8() + "'\n");
    updater.close();
    // Without execute permission the script could not be started.
    QVERIFY(updater.setPermissions(updater.permissions() | QFile::ExeOwner));

    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    QList<int> ended;
    environment.endProgram = [&](int code) { ended.append(code); };
    desk::TForm1 form(environment);
    form.show();
    RecordingSink sink;
    form.btnUpgrade->click();
    form.btnUpgrade->click();
    const auto lines = [&] {
      QFile file(marker);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Two presses give two lines, each with no arguments; the test waits up to 10 s for them.
    QTRY_COMPARE_WITH_TIMEOUT(lines(), QByteArray("started 0\nstarted 0\n"), 10000);
    QCOMPARE(sink.texts(), QStringList());
    // Starting the updater neither hides the window nor ends the program.
    QVERIFY(form.isVisible());
    QCOMPARE(ended, QList<int>());
  }

  // An installed program has no updater beside it (its upgrades come with
  // its package): the operator is told, each time, and nothing else happens.
  void upgradeWithoutAnUpdaterSaysSo() {
    ExeDir exe;
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    QList<int> ended;
    environment.endProgram = [&](int code) { ended.append(code); };
    desk::TForm1 form(environment);
    form.show();
    RecordingSink sink;
    // A real mouse click and click() both raise the message, so two are expected.
    QTest::mouseClick(form.btnUpgrade, Qt::LeftButton);
    form.btnUpgrade->click();
    const QString message = QStringLiteral("未找到升级程序 Update，请联系管理员。");
    QCOMPARE(sink.texts(), (QStringList{message, message}));
    for (const desk::Message& shown : sink.messages) {
      QCOMPARE(shown.caption, QStringLiteral("错误"));
      QCOMPARE(shown.icon, desk::MessageIcon::Error);
      QCOMPARE(shown.buttons, desk::MessageButtons::Ok);
      QCOMPARE(shown.owner, &form);
    }
    QVERIFY(form.isVisible());
    QCOMPARE(ended, QList<int>());
    // The program folder stays empty of files: nothing was created.
    QCOMPARE(QDir(exe.path()).entryList(QDir::Files), QStringList());
  }
};

DESK_UI_TEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
