// The one seam through which every operator message and confirmation goes.
// The program installs a sink that shows a QMessageBox; tests install one
// that records each message and answers confirmations as told.
#pragma once

#include <QString>

class QWidget;

namespace desk {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel };

struct Message {
  QString text;
  QString caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  QWidget* owner = nullptr;
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message and returns true when the operator answered OK.
  virtual bool show(const Message& message) = 0;
};

// The sink in use; the QMessageBox one unless a test installed another.
MessageSink& messageSink();
// Installs `sink` (not owned); nullptr restores the QMessageBox sink.
void setMessageSink(MessageSink* sink);

// Caption "错误", error icon, OK.
void showError(QWidget* owner, const QString& text);
// Caption "提示" with the given icon, OK.
void showNotice(QWidget* owner, const QString& text, MessageIcon icon);
// Caption "提示", question icon, OK and Cancel; true when OK.
bool confirm(QWidget* owner, const QString& text);

}  // namespace desk
