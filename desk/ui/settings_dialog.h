// SPDX-License-Identifier: MIT
// TForm2, the settings dialog: the service login and the time clock
// connection. Loads its fields when created; "保存" validates and writes.
#pragma once

#include <QDialog>

#include "desk/settings.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace desk {

class ConfigStore;

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  TForm2(const ConfigStore& config, QWidget* owner);

  // The fields as they stand in the dialog.
  SettingsFields fields() const;

  QLineEdit* txtMachineNumber = nullptr;
  QComboBox* comboxType = nullptr;
  QLineEdit* txtComPort = nullptr;
  QLineEdit* txtBaudRate = nullptr;
  QLineEdit* txtIp = nullptr;
  QLineEdit* txtIPPort = nullptr;
  QLineEdit* txtCompany = nullptr;
  QLineEdit* txtUserName = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* btnSave = nullptr;
  QPushButton* btnClose = nullptr;
  // "打开日志文件夹": the program's log folder in the desktop's file manager,
  // so that the operator can send the log to support. Disabled when the log
  // goes to no file.
  QPushButton* btnOpenLogFolder = nullptr;

 public slots:
  void btnSaveClick();
  void btnCloseClick();
  void btnOpenLogFolderClick();

 private:
  void FormCreate();
  void buildClockGroup();
  void buildLoginGroup();
  void buildButtons();

  const ConfigStore& config_;
};

}  // namespace desk
