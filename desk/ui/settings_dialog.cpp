// SPDX-License-Identifier: MIT
#include "desk/ui/settings_dialog.h"

#include "desk/config.h"
#include "desk/log.h"
#include "desk/messages.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace desk {

namespace {

// Places a caption at labelLeft and an edit at editLeft with the same top, the caption 4 pixels
// lower so that its text lines up with the 21-pixel edit: top 24 puts the caption at y 28 and the
// edit from 24 to 45. Both are children of `parent`, and only the edit is returned; `hint` becomes
// its tooltip.
QLineEdit* addEdit(QWidget* parent, const QString& label, int labelLeft, int editLeft, int top, int width,
                   const QString& hint) {
  auto* caption = new QLabel(label, parent);
  caption->move(labelLeft, top + 4);
  caption->adjustSize();
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(editLeft, top, width, 21);
  edit->setToolTip(hint);
  return edit;
}

// `bounds` are in the parent's coordinates; the group's own children are placed relative to the
// group.
QGroupBox* addGroup(QWidget* parent, const QString& caption, const QRect& bounds) {
  auto* group = new QGroupBox(caption, parent);
  group->setGeometry(bounds);
  return group;
}

}  // namespace

// A tool window with only a title and close button; `config` is kept by reference, so the store
// has to outlive the dialog.
TForm2::TForm2(const ConfigStore& config, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), config_(config) {
  setObjectName(QStringLiteral("TForm2"));
  setWindowTitle(QStringLiteral("设置"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // Every child is placed at fixed coordinates with no layout, so the size is fixed to match them.
  setFixedSize(386, 458);

  // The widgets have to exist before FormCreate fills them in.
  buildClockGroup();
  buildLoginGroup();
  buildButtons();

  // Centred on the screen, not over the owner.
  if (const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
    // Puts the dialog's centre on the centre of the usable screen area: a 1920x1040 area has
    // centre (959, 519), the 386x458 dialog has (192, 228), so its top-left goes to (767, 291).
    // With no screen it stays where it was.
    move(screen->availableGeometry().center() - rect().center());
  }

  FormCreate();
}

// The time clock: its machine number and connection type, the serial and
// the network settings.
void TForm2::buildClockGroup() {
  auto* clockGroup = addGroup(this, QStringLiteral("考勤机设置"), {16, 16, 353, 225});
  txtMachineNumber =
      addEdit(clockGroup, QStringLiteral("机器号"), 24, 76, 24, 90, QStringLiteral("编号不能为空（数字）"));
  txtMachineNumber->setObjectName(QStringLiteral("txtMachineNumber"));
  auto* typeLabel = new QLabel(QStringLiteral("连接类型"), clockGroup);
  typeLabel->move(184, 28);
  typeLabel->adjustSize();
  comboxType = new QComboBox(clockGroup);
  comboxType->setObjectName(QStringLiteral("comboxType"));
  // The connection type can only be one of these two items; the combo box is not editable.
  comboxType->addItems({QString::fromLatin1(kConnectionCom), QString::fromLatin1(kConnectionTcp)});
  comboxType->setGeometry(240, 24, 89, 21);

  auto* serialGroup = addGroup(clockGroup, QStringLiteral("串口连接考勤机设置"), {24, 56, 305, 76});
  txtComPort = addEdit(serialGroup, QStringLiteral("COM口"), 16, 72, 20, 200, QStringLiteral("COM口不能为空（数字）"));
  txtComPort->setObjectName(QStringLiteral("txtComPort"));
  txtBaudRate =
      addEdit(serialGroup, QStringLiteral("波特率"), 16, 72, 46, 200, QStringLiteral("波特率不能为空（数字）"));
  txtBaudRate->setObjectName(QStringLiteral("txtBaudRate"));

  auto* networkGroup = addGroup(clockGroup, QStringLiteral("TCP/IP方式连接考勤机设置"), {24, 138, 305, 76});
  txtIp = addEdit(networkGroup, QStringLiteral("IP"), 16, 72, 20, 200, QStringLiteral("IP不能为空"));
  txtIp->setObjectName(QStringLiteral("txtIp"));
  txtIPPort = addEdit(networkGroup, QStringLiteral("端口"), 16, 72, 46, 200, QStringLiteral("端口不能为空"));
  txtIPPort->setObjectName(QStringLiteral("txtIPPort"));
}

// The login to the service.
void TForm2::buildLoginGroup() {
  auto* loginGroup = addGroup(this, QStringLiteral("系统登陆设置"), {16, 248, 353, 129});
  txtCompany = addEdit(loginGroup, QStringLiteral("公    司"), 24, 88, 26, 240, QStringLiteral("公司不能为空"));
  txtCompany->setObjectName(QStringLiteral("txtCompany"));
  txtUserName = addEdit(loginGroup, QStringLiteral("用户名"), 24, 88, 58, 240, QStringLiteral("用户名不能为空"));
  txtUserName->setObjectName(QStringLiteral("txtUserName"));
  txtPassword = addEdit(loginGroup, QStringLiteral("密    码"), 24, 88, 90, 240, QStringLiteral("登录密码不能为空"));
  txtPassword->setObjectName(QStringLiteral("txtPassword"));
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setAttribute(Qt::WA_InputMethodEnabled, false);
  txtPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

// Save, close, and the way to the program's log.
void TForm2::buildButtons() {
  btnSave = new QPushButton(QStringLiteral("保存"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnSave->setGeometry(80, 394, 90, 28);
  // Without auto-default, Enter in an edit does not press Save or Close.
  btnSave->setAutoDefault(false);
  // Where the settings go: beside the program or in the user's folder.
  btnSave->setToolTip(QStringLiteral("保存到：%1").arg(QDir::toNativeSeparators(config_.filePath())));
  btnClose = new QPushButton(QStringLiteral("关闭"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(216, 394, 90, 28);
  btnClose->setAutoDefault(false);
  btnOpenLogFolder = new QPushButton(QStringLiteral("打开日志文件夹"), this);
  btnOpenLogFolder->setObjectName(QStringLiteral("btnOpenLogFolder"));
  btnOpenLogFolder->setFlat(true);
  btnOpenLogFolder->setAutoDefault(false);
  btnOpenLogFolder->setGeometry(16, 430, 120, 22);
  const QString logFile = ProgramLog::filePath();
  // An empty log path means the log goes to no file: the button stays disabled with an empty
  // tooltip.
  btnOpenLogFolder->setEnabled(!logFile.isEmpty());
  btnOpenLogFolder->setToolTip(QDir::toNativeSeparators(logFile));
  connect(btnSave, &QPushButton::clicked, this, &TForm2::btnSaveClick);
  connect(btnClose, &QPushButton::clicked, this, &TForm2::btnCloseClick);
  connect(btnOpenLogFolder, &QPushButton::clicked, this, &TForm2::btnOpenLogFolderClick);
}

// Every field but the password is loaded; the password field starts empty each time the dialog
// opens.
void TForm2::FormCreate() {
  const SettingsFields stored = LoadSettings(config_);
  txtIp->setText(stored.ip);
  txtIPPort->setText(stored.ipPort);
  // A stored type that matches neither item leaves the first item selected.
  comboxType->setCurrentText(stored.type);
  txtBaudRate->setText(stored.baudRate);
  txtMachineNumber->setText(stored.machineNumber);
  txtComPort->setText(stored.comPort);
  txtUserName->setText(stored.userName);
  txtCompany->setText(stored.company);
}

// All nine fields, including the password as typed.
SettingsFields TForm2::fields() const {
  SettingsFields typed;
  typed.ip = txtIp->text();
  typed.ipPort = txtIPPort->text();
  typed.type = comboxType->currentText();
  typed.baudRate = txtBaudRate->text();
  typed.machineNumber = txtMachineNumber->text();
  typed.comPort = txtComPort->text();
  typed.userName = txtUserName->text();
  typed.company = txtCompany->text();
  typed.password = txtPassword->text();
  return typed;
}

// A validation failure or a refused write shows an error and leaves the dialog open with what was
// typed, so the operator can correct it.
void TForm2::btnSaveClick() {
  try {
    switch (SaveSettings(config_, fields())) {
      case SaveResult::MissingLogin: showError(this, QStringLiteral("公司名和用户名和密码都不能为空")); return;
      case SaveResult::LineBreak: showError(this, QString::fromUtf8(kLineBreakMessage)); return;
      case SaveResult::Saved: break;
    }
  } catch (const ConfigWriteError& refused) {
    // The save stops at the refused key; the program's error display shows
    // the store's own text.
    showError(this, QString::fromUtf8(refused.what()));
    return;
  }
  // After a save the dialog stays open; only Close or the title bar's close button ends it.
  showNotice(this, QStringLiteral("保存成功"), MessageIcon::Warning);
}

// The dialog is always rejected, also after a save.
void TForm2::btnCloseClick() { reject(); }

void TForm2::btnOpenLogFolderClick() {
  const QString logFile = ProgramLog::filePath();
  // The path is read again at the click; an empty one does nothing.
  if (logFile.isEmpty()) return;
  const QString folder = QFileInfo(logFile).absolutePath();
  qCInfo(logProgram).noquote() << "log folder opened:" << QDir::toNativeSeparators(folder);
  // When the desktop cannot open the folder, the operator is told its path instead.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
    showError(this, QStringLiteral("无法打开日志文件夹：%1").arg(QDir::toNativeSeparators(folder)));
  }
}

}  // namespace desk
