// SPDX-License-Identifier: MIT
// TForm2: what it loads from config.ini, what it writes, and what it tells
// the operator.
#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "desk/config.h"
#include "desk/log.h"
#include "desk/settings.h"
#include "desk/ui/main_window.h"
#include "desk/ui/settings_dialog.h"
#include "desk/ui/skin.h"
#include "desk_ui_support.h"

using desk_ui_test::ExeDir;
using desk_ui_test::RecordingSink;

namespace {

// Hex of QCryptographicHash is lower case, the same form the save writes to System/Password, so
// the two compare as plain strings.
QString md5(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The keys of config.ini in the order they stand in the file.
QStringList keysInOrder(const QByteArray& ini) {
  // Walks config.ini line by line, keeping the last section header seen and appending
  // "section/key" for each line holding '='. For example, "[Finger]\nIP=1\n" gives {"Finger/IP"},
  // and a key above any header gives "/key".
  QStringList keys;
  QString section;
  for (const QByteArray& raw : ini.split('\n')) {
    // trimmed() also strips the carriage return that a CRLF file leaves at the end of each split
    // line.
    const QString line = QString::fromLatin1(raw).trimmed();
    if (line.startsWith(u'[')) {
      // Drops the brackets: "[System]" has size 8, and mid(1, 6) gives "System".
      section = line.mid(1, line.size() - 2);
    } else if (line.contains(u'=')) {
      keys.append(section + u'/' + line.section(u'=', 0, 0));
    }
  }
  return keys;
}

// Types ASCII key by key; other text arrives as an input method would commit it.
void typeInto(QLineEdit* edit, const QString& text) {
  // Cleared first, so the edit ends up holding exactly the given text whichever path is taken
  // below.
  edit->clear();
  bool ascii = true;
  for (const QChar c : text) ascii = ascii && c.unicode() < 0x80;
  if (ascii) {
    // Real key events, so whatever the edit does with keystrokes sees them.
    QTest::keyClicks(edit, text);
  } else {
    // After the clear, insert() puts the whole string in at once, without per-key events.
    edit->insert(text);
  }
}

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Every address handed over, in the order received.
  QList<QUrl> opened;

 public slots:
  // QDesktopServices::setUrlHandler calls this slot by the method name given to it, so the name
  // must stay "open".
  void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

// Each slot builds its own ExeDir and ConfigStore, so no slot sees another's config.ini; messages
// are caught by a RecordingSink made just before the action that raises them.
class TstSettingsDialog : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all slots, so every size, geometry and grab below is taken under the
  // program's style.
  void initTestCase() { desk::ApplySkin(); }

  void layoutAndTexts() {
    ExeDir exe;
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    QCOMPARE(form.windowTitle(), QStringLiteral("设置"));
    QCOMPARE(form.size(), QSize(386, 458));
    QVERIFY(form.windowFlags() & Qt::Tool);
    QCOMPARE(form.btnSave->text(), QStringLiteral("保存"));
    QCOMPARE(form.btnClose->text(), QStringLiteral("关闭"));
    QCOMPARE(form.btnSave->geometry().topLeft(), QPoint(80, 394));
    QCOMPARE(form.btnClose->geometry().topLeft(), QPoint(216, 394));
    QCOMPARE(form.comboxType->count(), 2);
    QCOMPARE(form.comboxType->itemText(0), QStringLiteral("COM"));
    QCOMPARE(form.comboxType->itemText(1), QStringLiteral("TCP/IP"));
    QCOMPARE(form.txtPassword->echoMode(), QLineEdit::Password);
    QVERIFY(!form.txtPassword->testAttribute(Qt::WA_InputMethodEnabled));
    // Each edit's tooltip is its hint; the first three name digits, but the load and save slots
    // below show non-numeric text passing.
    const QList<QPair<QLineEdit*, QString>> hints = {
        {form.txtMachineNumber, QStringLiteral("编号不能为空（数字）")},
        {form.txtComPort, QStringLiteral("COM口不能为空（数字）")},
        {form.txtBaudRate, QStringLiteral("波特率不能为空（数字）")},
        {form.txtIp, QStringLiteral("IP不能为空")},
        {form.txtIPPort, QStringLiteral("端口不能为空")},
        {form.txtCompany, QStringLiteral("公司不能为空")},
        {form.txtUserName, QStringLiteral("用户名不能为空")},
        {form.txtPassword, QStringLiteral("登录密码不能为空")},
    };
    // QCOMPARE returns from the slot at the first mismatch, so later hints go unchecked then.
    for (const auto& [edit, hint] : hints) QCOMPARE(edit->toolTip(), hint);
    const QStringList groups = {QStringLiteral("考勤机设置"), QStringLiteral("串口连接考勤机设置"),
                                QStringLiteral("TCP/IP方式连接考勤机设置"), QStringLiteral("系统登陆设置")};
    QStringList shown;
    for (const QGroupBox* group : form.findChildren<QGroupBox*>()) shown.append(group->title());
    // Only membership is checked, not the order findChildren returns; the message names the
    // missing title.
    for (const QString& group : groups) QVERIFY2(shown.contains(group), qPrintable(group));
  }

  // "打开日志文件夹" hands the log's folder to the desktop, so that the
  // operator can send the file to support; without a log file it is
  // disabled.
  void opensTheLogFolder() {
    ExeDir exe;
    desk::ConfigStore config(exe.path());
    {
      // This form is built before any log exists, and the block destroys it before the log is
      // made.
      desk::TForm2 form(config, nullptr);
      QCOMPARE(form.btnOpenLogFolder->text(), QStringLiteral("打开日志文件夹"));
      QVERIFY(!form.btnOpenLogFolder->isEnabled());
      QVERIFY(QRect(QPoint(0, 0), form.size()).contains(form.btnOpenLogFolder->geometry()));
      QVERIFY(!form.btnOpenLogFolder->geometry().intersects(form.btnSave->geometry()));
    }
    const QString logFolder = exe.file(QStringLiteral("state/memberdesk"));
    // With a ProgramLog on that folder, a freshly built form enables the button and shows a
    // tooltip ending in memberdesk.log.
    const desk::ProgramLog log(logFolder);
    UrlCatcher catcher;
    // Routes file: URLs to the catcher, so the click opens nothing on the desktop; the handler is
    // removed right after the click, before the catcher goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    RecordingSink sink;
    desk::TForm2 form(config, nullptr);
    QVERIFY(form.btnOpenLogFolder->isEnabled());
    QVERIFY(form.btnOpenLogFolder->toolTip().endsWith(QStringLiteral("memberdesk.log")));
    form.btnOpenLogFolder->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(logFolder)});
    // A successful open raises no message.
    QCOMPARE(sink.texts(), QStringList());
  }

  void loadsTheStoredFields_data() {
    QTest::addColumn<QByteArray>("ini");
    // The fixed order of the eight expected values, matching the list built in
    // loadsTheStoredFields.
    QTest::addColumn<QStringList>("shown");  // machine, type, com, baud, ip, port, company, user
    // With no Finger section, the type falls to TCP/IP and every Finger field stays empty.
    QTest::newRow("no Finger section") << QByteArray("[System]\nUrl=\nUserName=\nPassword=\nCompany=\n")
                                       << QStringList{"", "TCP/IP", "", "", "", "", "", ""};
    QTest::newRow("all set, COM")
        << QByteArray(
               "[Finger]\nType=COM\nIP=10.0.0.9\nIPPort=4370\nMachineNumber=1\nComPort=3\nBaudRate=9600\n"
               "[System]\nCompany=Acme\nUserName=desk1\nPassword=0c9669ec677a29edba9daea8a68227df\n")
        << QStringList{"1", "COM", "3", "9600", "10.0.0.9", "4370", "Acme", "desk1"};
    // The type match is case-sensitive: "com" does not select COM.
    QTest::newRow("lower-case com shows TCP/IP")
        << QByteArray("[Finger]\nType=com\n") << QStringList{"", "TCP/IP", "", "", "", "", "", ""};
    QTest::newRow("anything else shows TCP/IP")
        << QByteArray("[Finger]\nType=USB\n") << QStringList{"", "TCP/IP", "", "", "", "", "", ""};
    // Values are shown as stored, with no numeric check, and the Company bytes must come out as
    // the expected text rather than as Latin-1.
    QTest::newRow("texts unchanged, non-numeric kept")
        << QByteArray("[Finger]\nMachineNumber=x1\nBaudRate=fast\n[System]\nCompany=\xb9\xab\xcb\xbe A\n")
        << QStringList{"x1", "TCP/IP", "", "fast", "", "", QStringLiteral("公司 A"), ""};
  }

  void loadsTheStoredFields() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, shown);
    ExeDir exe;
    exe.writeConfig(ini);
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    const QStringList fields = {form.txtMachineNumber->text(),
                                form.comboxType->currentText(),
                                form.txtComPort->text(),
                                form.txtBaudRate->text(),
                                form.txtIp->text(),
                                form.txtIPPort->text(),
                                form.txtCompany->text(),
                                form.txtUserName->text()};
    QCOMPARE(fields, shown);
    // Even with a digest in the file, the password edit starts empty, so a save right after
    // opening is refused.
    QVERIFY2(form.txtPassword->text().isEmpty(), "the stored digest is never loaded");
  }

  // Every refused save writes nothing and leaves the dialog open. A cell
  // pasted from a spreadsheet brings its line break along, which config.ini
  // cannot keep.
  void refusedSaveWritesNothing_data() {
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");
    const QString emptyLogin = QStringLiteral("公司名和用户名和密码都不能为空");
    const QString lineBreak = QString::fromUtf8(desk::kLineBreakMessage);
    QTest::newRow("no password (as right after opening)") << "Acme"
                                                          << "desk1"
                                                          << ""
                                                          << "10.1.1.1" << emptyLogin;
    QTest::newRow("no company") << ""
                                << "desk1"
                                << "pw"
                                << "10.1.1.1" << emptyLogin;
    QTest::newRow("no user name") << "Acme"
                                  << ""
                                  << "pw"
                                  << "10.1.1.1" << emptyLogin;
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << "10.1.1.1" << emptyLogin;
    QTest::newRow("company pasted with CRLF") << "Acme\r\n"
                                              << "desk1"
                                              << "pw"
                                              << "10.1.1.1" << lineBreak;
    QTest::newRow("address pasted with LF") << "Acme"
                                            << "desk1"
                                            << "pw"
                                            << "10.0.0.1\n"
                                            << lineBreak;
    QTest::newRow("line break inside the user name") << "Acme"
                                                     << "desk\r1"
                                                     << "pw"
                                                     << "10.1.1.1" << lineBreak;
  }

  void refusedSaveWritesNothing() {
    QFETCH(QString, company);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, ip);
    QFETCH(QString, message);
    ExeDir exe;
    // Kept to compare byte for byte after each refusal.
    const QByteArray before("[System]\nCompany=Old\nUserName=old\n");
    exe.writeConfig(before);
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    // Shown, so the visibility check at the end proves the refusal did not close the dialog.
    form.show();
    // setText, as a paste does: typing cannot put a line break into the edits.
    form.txtCompany->setText(company);
    form.txtUserName->setText(user);
    form.txtPassword->setText(password);
    form.txtIp->setText(ip);
    RecordingSink sink;
    QTest::mouseClick(form.btnSave, Qt::LeftButton);
    // Exactly one message per refusal, with the error caption and icon.
    QCOMPARE(sink.texts(), QStringList{message});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Error);
    QCOMPARE(exe.readConfig(), before);
    QVERIFY(form.isVisible());
  }

  void savesEveryFieldInOrder_data() {
    QTest::addColumn<QString>("type");
    QTest::newRow("COM") << "COM";
    QTest::newRow("TCP/IP") << "TCP/IP";
  }

  void savesEveryFieldInOrder() {
    QFETCH(QString, type);
    ExeDir exe;
    desk::ConfigStore config(exe.path());
    // Starts from a file the store creates itself, which is where the System keys come first in
    // the order checked at the end.
    config.EnsureConfigFile();
    desk::TForm2 form(config, nullptr);
    form.show();
    typeInto(form.txtIp, QStringLiteral(" 10.0.0.9 "));
    typeInto(form.txtIPPort, QStringLiteral("4370"));
    form.comboxType->setCurrentText(type);
    // A non-numeric baud rate, an empty machine number and a company of two blanks are all saved
    // without complaint.
    typeInto(form.txtBaudRate, QStringLiteral("abc"));
    typeInto(form.txtMachineNumber, QString());
    typeInto(form.txtComPort, QStringLiteral("2"));
    typeInto(form.txtCompany, QStringLiteral("  "));
    typeInto(form.txtUserName, QStringLiteral("张三"));
    typeInto(form.txtPassword, QStringLiteral("abc"));
    RecordingSink sink;
    QTest::mouseClick(form.btnSave, Qt::LeftButton);

    QCOMPARE(sink.texts(), QStringList{QStringLiteral("保存成功")});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("提示"));
    QCOMPARE(sink.messages[0].icon, desk::MessageIcon::Warning);
    QVERIFY2(form.isVisible(), "the dialog stays open after saving");
    // Saving leaves the typed password in place; under the style, the mask shows one '*' per
    // character.
    QCOMPARE(form.txtPassword->text(), QStringLiteral("abc"));
    QCOMPARE(form.txtPassword->displayText(), QStringLiteral("***"));

    // Reads through the store, which drops blanks around a value.
    const auto read = [&](const char* section, const char* key) {
      return config.ReadConfigValue(QString::fromLatin1(section), QString::fromLatin1(key));
    };
    QCOMPARE(read("Finger", "Type"), type);
    QCOMPARE(read("Finger", "BaudRate"), QStringLiteral("abc"));
    QCOMPARE(read("Finger", "MachineNumber"), QString());
    QCOMPARE(read("Finger", "ComPort"), QStringLiteral("2"));
    QCOMPARE(read("Finger", "IPPort"), QStringLiteral("4370"));
    QCOMPARE(read("System", "UserName"), QStringLiteral("张三"));
    QCOMPARE(read("System", "Password"), md5("abc"));
    // Pins the known MD5 of "abc", so a fault in the md5 helper cannot hide one in the save.
    QCOMPARE(read("System", "Password"), QStringLiteral("9098b617171e5464c43a69093fed6963"));
    // Blanks are kept as typed (the store's reader drops them around a value,
    // so look at the file itself).
    QVERIFY(exe.readConfig().contains("IP= 10.0.0.9 \n") || exe.readConfig().contains("IP= 10.0.0.9 \r\n"));
    QVERIFY(exe.readConfig().contains("Company=  "));
    // A new file's System keys first, then the Finger keys in the order saved.
    QCOMPARE(keysInOrder(exe.readConfig()),
             (QStringList{"System/Url", "System/UpdateUrl", "System/UserName", "System/Password", "System/Company",
                          "Finger/IP", "Finger/IPPort", "Finger/Type", "Finger/BaudRate", "Finger/MachineNumber",
                          "Finger/ComPort"}));
  }

  // Never shown: btnSaveClick is called directly and works on a hidden dialog.
  void passwordDigestOfGbkBytes() {
    ExeDir exe;
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    form.txtCompany->setText(QStringLiteral("A"));
    form.txtUserName->setText(QStringLiteral("B"));
    form.txtPassword->setText(QStringLiteral("密码"));
    RecordingSink sink;
    form.btnSaveClick();
    // The digest is of these four bytes, not of the UTF-8 form of the text typed.
    QCOMPARE(config.ReadConfigValue(QStringLiteral("System"), QStringLiteral("Password")),
             md5(QByteArray("\xc3\xdc\xc2\xeb")));
  }

  void aRefusedWriteStopsTheSaveWithTheStoresText() {
    ExeDir exe;
    // A directory where the file should be: every write is refused.
    QVERIFY(QDir(exe.path()).mkdir(QStringLiteral("config.ini")));
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    form.txtCompany->setText(QStringLiteral("A"));
    form.txtUserName->setText(QStringLiteral("B"));
    form.txtPassword->setText(QStringLiteral("C"));
    RecordingSink sink;
    form.btnSaveClick();
    // The store's own text with the file path goes out unchanged, under the error caption.
    QCOMPARE(sink.texts(), QStringList{QStringLiteral("Unable to write to %1").arg(config.filePath())});
    QCOMPARE(sink.messages[0].caption, QStringLiteral("错误"));
  }

  // Where "保存" writes is shown when the mouse rests on it: beside the
  // program, or in the user's folder of an installed program.
  void saveButtonShowsWhereTheSettingsGo() {
    ExeDir exe;
    // A folder standing for the user's configuration folder, under the temporary program folder.
    const QString userFolder = exe.file(QStringLiteral("home/.config/memberdesk"));
    QVERIFY(QDir().mkpath(userFolder));
    desk::ConfigStore config(userFolder);
    desk::TForm2 form(config, nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QString expected = QStringLiteral("保存到：") + QDir::toNativeSeparators(config.filePath());
    const QPoint inside = form.btnSave->rect().center();
    // A synthetic tooltip request at the button's centre, with its global position mapped from the
    // button.
    QHelpEvent hover(QEvent::ToolTip, inside, form.btnSave->mapToGlobal(inside));
    QApplication::sendEvent(form.btnSave, &hover);
    // Polls until the tooltip appears or the wait times out.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), expected);
    QVERIFY(QToolTip::text().endsWith(QStringLiteral("/home/.config/memberdesk/config.ini")));
    // Hidden, so the tooltip does not stay up into later slots.
    QToolTip::hideText();
  }

  void escapeAndCloseEndTheDialog() {
    ExeDir exe;
    desk::ConfigStore config(exe.path());
    desk::TForm2 byEscape(config, nullptr);
    byEscape.show();
    // Escape rejects the dialog, which shows up as a Rejected result.
    QTest::keyClick(&byEscape, Qt::Key_Escape);
    QVERIFY(!byEscape.isVisible());
    QCOMPARE(byEscape.result(), int(QDialog::Rejected));

    desk::TForm2 byButton(config, nullptr);
    byButton.show();
    QTest::mouseClick(byButton.btnClose, Qt::LeftButton);
    QVERIFY(!byButton.isVisible());
    // No config.ini existed, and closing creates none.
    QVERIFY2(!QFile::exists(config.filePath()), "closing writes nothing");
  }

  // "系统设置" opens a new modal dialog on every press, loaded from the file
  // as it is then.
  void eachPressOpensANewDialog() {
    ExeDir exe;
    exe.writeConfig("[System]\nHttpCheckUrl=http://127.0.0.1:1/\nCompany=First\n");
    desk::DeskEnvironment environment;
    environment.exeDir = exe.path();
    desk::TForm1 main(environment);
    QStringList companies;
    // The zero timer is queued before the click; the click opens the modal dialog, whose event
    // loop fires the timer, so the dialog is then the active modal widget. Clicking close ends it
    // and lets the click return.
    const auto pressAndRead = [&] {
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<desk::TForm2*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->parentWidget(), &main);
        companies.append(dialog->txtCompany->text());
        // An edit that is never saved: the second press must still show the file's new text, not
        // this.
        dialog->txtCompany->setText(QStringLiteral("unsaved"));
        dialog->btnClose->click();
      });
      main.btnSet->click();
    };
    pressAndRead();
    // The file is rewritten between presses, so only a dialog built anew can show "Second".
    exe.writeConfig("[System]\nCompany=Second\n");
    pressAndRead();
    QCOMPARE(companies, (QStringList{"First", "Second"}));
  }

  void screenshot() {
    ExeDir exe;
    exe.writeConfig(
        "[Finger]\nType=COM\nIP=192.168.1.201\nIPPort=4370\nMachineNumber=1\nComPort=1\nBaudRate=115200\n"
        "[System]\nCompany=Ostrel\nUserName=front-desk\n");
    desk::ConfigStore config(exe.path());
    desk::TForm2 form(config, nullptr);
    form.show();
    // The password is typed so the picture shows the mask.
    QTest::keyClicks(form.txtPassword, QStringLiteral("secret"));
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The picture is written beside the test binary.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("settings_dialog.png"));
    QVERIFY(form.grab().save(path));
  }
};

// The support header's macro supplies main for this class.
DESK_UI_TEST_MAIN(TstSettingsDialog)
#include "tst_settings_dialog.moc"
