// The one seam through which every operator message and confirmation goes.
// The program installs a sink that shows a message box (desk/ui/message_box.h);
// tests install one that records each message and answers confirmations as
// told. No widget types here: the owner is the window that raises the message.
#pragma once

#include <QString>

class QObject;

namespace desk {

enum class MessageIcon { None, Error, Warning, Information, Question };
enum class MessageButtons { Ok, OkCancel };

struct Message {
  QString text;
  QString caption;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  QObject* owner = nullptr;  // the window that raises it, or none
};

class MessageSink {
 public:
  virtual ~MessageSink() = default;
  // Shows the message and returns true when the operator answered OK.
  virtual bool show(const Message& message) = 0;
};

// The sink in use. Until one is installed, messages go to the standard error
// stream and every confirmation is answered Cancel: nothing that asks first
// goes ahead unasked.
MessageSink& messageSink();
// Installs `sink` (not owned); nullptr goes back to the standard error stream.
void setMessageSink(MessageSink* sink);

// Caption "错误", error icon, OK.
void showError(QObject* owner, const QString& text);
// Caption "提示" with the given icon, OK.
void showNotice(QObject* owner, const QString& text, MessageIcon icon);
// Caption "提示", question icon, OK and Cancel; true when OK.
bool confirm(QObject* owner, const QString& text);

// A line for whoever looks after the workstation, not for the operator: the
// program's log is its standard error stream, each line "memberdesk: ...".
void writeLog(const QString& line);

}  // namespace desk
