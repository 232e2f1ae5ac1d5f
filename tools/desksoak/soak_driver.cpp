// SPDX-License-Identifier: MIT
#include "soak_driver.h"

#include "stand_ins.h"

#include "attendance/transfer.h"
#include "attendance/ui/form3.h"
#include "clock_state.h"
#include "desk/http_client.h"
#include "desk/messages.h"
#include "desk/ui/main_window.h"
#include "desk/ui/settings_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWebEngineView>

#include <cstdio>

namespace desksoak {

// Records every message and answers every question with OK.
class RecordingSink : public desk::MessageSink {
 public:
  bool show(const desk::Message& message) override {
    messages.append(message);
    return true;
  }
  // Kept in the order shown, so a caller can note the size before an action and inspect only what
  // that action added.
  QList<desk::Message> messages;
};

namespace {

// How long one card read may take to reach the page.
constexpr int kReadLimitMs = 10000;
constexpr int kStandInLimitMs = 10000;

// The only message text a settings save may show.
const QString kSettingsSaved = QStringLiteral("保存成功");

QString RecordText(const clocksim::AttendanceRecord& record) {
  return attendance::RecordText(attendance::AttendanceRecord{record.enrollNumber, record.time});
}

// Flushed at once so each line is out even when stdout is a pipe and the program ends through
// QCoreApplication::exit.
void Say(const QString& line) {
  std::printf("desksoak: %s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

// The 1 counts the root itself; findChildren searches every level below it.
int ObjectsUnder(const QObject& root) { return 1 + static_cast<int>(root.findChildren<QObject*>().size()); }

}  // namespace

// Every message the desk shows goes to sink_ for the checks after each action; the first page load
// starts the day and each card handed to the page completes a read.
SoakDriver::SoakDriver(desk::TForm1& form, StandIns& standIns, SoakPlan plan)
    : form_(form), standIns_(standIns), plan_(plan), sink_(std::make_unique<RecordingSink>()) {
  desk::setMessageSink(sink_.get());
  connect(form_.WebBrowser, &QWebEngineView::loadFinished, this, &SoakDriver::pageLoaded);
  connect(&form_, &desk::TForm1::cardHandedToPage, this, &SoakDriver::cardTaken);
}

SoakDriver::~SoakDriver() { desk::setMessageSink(nullptr); }

void SoakDriver::pageLoaded(bool ok) {
  if (started_ || finished_) return;
  started_ = true;
  const QUrl shown = form_.WebBrowser->url();
  // A local file means the page did not come from the service; only the first load gets here, as
  // started_ turns later reloads away.
  if (!ok || shown.isLocalFile()) return fail(QStringLiteral("the service's page is not shown: ") + shown.toString());
  if (!form_.btnReadCard->isVisible()) return fail(QStringLiteral("the reader did not connect at start-up"));
  checkpoint(QStringLiteral("start"));
  QTimer::singleShot(0, this, &SoakDriver::next);
}

// Each call takes one step, a finish, a settings save, a pulled cable or a read, and every step
// but finish leads back here through the event loop.
void SoakDriver::next() {
  if (finished_) return;
  if (readsDone_ >= plan_.reads) return finish();
  // The first settings save and the first pulled cable come within the
  // first cycle of reads, so that the warm-up has seen each of them.
  const auto due = [&](int period, int first) { return readsDone_ >= first && (readsDone_ - first) % period == 0; };
  // The last*At_ marks keep an action from repeating, since no read happens before the next call.
  // With the defaults, saves come at reads 166, 1166, 2166 and so on, and pulled cables at 333,
  // 2833, 5333 and 7833, both before the first pass at 500; when both fall on one count, the save
  // goes first.
  if (lastSettingsAt_ != readsDone_ && due(plan_.settingsEvery, plan_.uploadEvery / 3)) {
    lastSettingsAt_ = readsDone_;
    return saveSettings();
  }
  if (lastUnplugAt_ != readsDone_ && due(plan_.unplugEvery, 2 * plan_.uploadEvery / 3)) {
    lastUnplugAt_ = readsDone_;
    return pullCable();
  }
  read();
}

void SoakDriver::read() {
  awaitingCard_ = true;
  messagesBeforeRead_ = sink_->messages.size();
  const int readNumber = readsDone_ + 1;
  // readNumber pins the timeout to this read: once it has completed, readsDone_ has moved on and
  // the timer does nothing.
  QTimer::singleShot(kReadLimitMs, this, [this, readNumber] {
    if (awaitingCard_ && readsDone_ + 1 == readNumber) {
      fail(QStringLiteral("read %1 did not reach the page within %2 ms").arg(readNumber).arg(kReadLimitMs));
    }
  });
  readClock_.start();
  // The click may return before the page takes the card; cardTaken ends the read.
  form_.btnReadCard->click();
  // The reader's part is over when the click returns; a failure has shown
  // its message by then.
  if (const QStringList unexpected = unexpectedSince(messagesBeforeRead_, {}); !unexpected.isEmpty()) {
    // Cleared so a card arriving after the failure is ignored.
    awaitingCard_ = false;
    fail(QStringLiteral("read %1 failed: %2").arg(readNumber).arg(unexpected.join(QStringLiteral("; "))));
  }
}

void SoakDriver::cardTaken(bool delivered) {
  if (!awaitingCard_ || finished_) return;
  awaitingCard_ = false;
  // Only time inside reads is summed, so reads per second leaves out uploads, saves and pulled
  // cables.
  readingNs_ += readClock_.nsecsElapsed();
  if (!delivered) return fail(QStringLiteral("read %1: SetCardID did not run in the page").arg(readsDone_ + 1));
  ++readsDone_;
  // A pass follows every uploadEvery reads and also the last read, so the day ends after a pass:
  // with 1200 reads and uploadEvery 500, passes come at 500, 1000 and 1200.
  const bool passDue = readsDone_ % plan_.uploadEvery == 0 || readsDone_ == plan_.reads;
  QTimer::singleShot(0, this, passDue ? &SoakDriver::upload : &SoakDriver::next);
}

void SoakDriver::pullCable() {
  if (!standIns_.pullReaderCable(kStandInLimitMs))
    return fail(QStringLiteral("the reader's cable could not be pulled"));
  // The read that meets the pulled cable fails with one of the read's
  // messages; the reader comes back on a new terminal.
  const qsizetype before = sink_->messages.size();
  form_.btnReadCard->click();
  // Exactly one new message, with the error caption, is expected from the read that meets the
  // pulled cable.
  if (sink_->messages.size() != before + 1 || sink_->messages.last().caption != QStringLiteral("错误")) {
    return fail(QStringLiteral("a read with the cable pulled did not fail with one message"));
  }
  if (!standIns_.waitForNewReaderTerminal(kStandInLimitMs)) {
    return fail(QStringLiteral("the reader did not come back after its cable was pulled"));
  }
  // Disconnecting and connecting go through the buttons, and each is judged by which button is
  // visible afterwards.
  form_.btnUnLinkCardDev->click();
  if (!form_.btnLinkCardDev->isVisible()) return fail(QStringLiteral("the reader did not disconnect"));
  form_.btnLinkCardDev->click();
  if (!form_.btnReadCard->isVisible()) return fail(QStringLiteral("the reader did not connect again"));
  if (const QStringList unexpected = unexpectedSince(before + 1, {}); !unexpected.isEmpty()) {
    return fail(QStringLiteral("reconnecting the reader: ") + unexpected.join(QStringLiteral("; ")));
  }
  ++unplugs_;
  QTimer::singleShot(0, this, &SoakDriver::next);
}

void SoakDriver::saveSettings() {
  const qsizetype before = sink_->messages.size();
  settingsFilled_ = false;
  // The dialog is modal: it is filled in and saved from inside its own loop.
  QTimer::singleShot(0, this, [this] {
    auto* dialog = qobject_cast<desk::TForm2*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    dialog->txtPassword->setText(QStringLiteral("demo"));
    dialog->btnSave->click();
    settingsFilled_ = true;
    dialog->btnClose->click();
  });
  form_.btnSet->click();
  if (!settingsFilled_) return fail(QStringLiteral("the settings dialog did not open"));
  if (const QStringList unexpected = unexpectedSince(before, {kSettingsSaved});
      !unexpected.isEmpty() || sink_->messages.size() != before + 1) {
    return fail(QStringLiteral("saving the settings: ") + unexpected.join(QStringLiteral("; ")));
  }
  ++settingsSaved_;
  QTimer::singleShot(0, this, &SoakDriver::next);
}

void SoakDriver::upload() {
  // Punches come first so the pass has new records to carry, and everHeld_ takes the clock's
  // records before the pass moves any of them.
  for (int i = 0; i < plan_.punchesPerPass; ++i) {
    if (!standIns_.punch(kStandInLimitMs)) return fail(QStringLiteral("the clock did not take a punch"));
  }
  for (const auto& record : standIns_.clockRecords()) everHeld_.insert(RecordText(record));
  form_.btnAttendance->click();
  attendance::TForm3* dialog = nullptr;
  // The last visible attendance dialog under the window is the one taken.
  for (auto* shown : form_.findChildren<attendance::TForm3*>()) {
    if (shown->isVisible()) dialog = shown;
  }
  if (dialog == nullptr) return fail(QStringLiteral("no attendance dialog opened"));
  // If the dialog has already tried the clock, the pass starts now; otherwise on the first
  // connectionAttempted only, since the single-shot connection drops itself after one call.
  if (dialog->hasAttemptedConnection()) return startPass(*dialog);
  connect(
      dialog, &attendance::TForm3::connectionAttempted, this, [this, dialog] { startPass(*dialog); },
      Qt::SingleShotConnection);
}

void SoakDriver::startPass(attendance::TForm3& dialog) {
  if (finished_) return;
  auto* start = dialog.findChild<QPushButton*>(QStringLiteral("btnStart"));
  // An absent or disabled start button means the dialog has no clock connection.
  if (start == nullptr || !start->isEnabled()) {
    return fail(QStringLiteral("the attendance dialog did not connect to the clock"));
  }
  const qsizetype before = sink_->messages.size();
  start->click();  // the whole pass runs inside the click
  // A pass must end with one message, the transfer-complete text, and nothing else.
  if (const QStringList unexpected = unexpectedSince(before, {attendance::kTransferCompleteText});
      !unexpected.isEmpty() || sink_->messages.size() != before + 1) {
    return fail(QStringLiteral("upload pass %1: %2").arg(passes_ + 1).arg(unexpected.join(QStringLiteral("; "))));
  }
  dialog.close();
  ++passes_;
  const auto counts = countRecords();
  if (!counts) return fail(QStringLiteral("the service's records could not be read"));
  // Any lost record ends the day at once, before a checkpoint or pass line is printed.
  if (counts->second > 0) return fail(QStringLiteral("%1 records lost after pass %2").arg(counts->second).arg(passes_));
  if (passes_ == 1) {
    // This checkpoint is the baseline that finish compares the end against.
    checkpoint(QStringLiteral("warmed up"));
  } else {
    // A line per pass shows a trend that the three checkpoints would hide.
    const ProcessFigures process = ReadProcessFigures();
    Say(QStringLiteral("pass %1 after %2 reads: RSS %3 MiB, %4 fds, %5 threads, %6 Qt objects, %7 uploaded")
            .arg(passes_)
            .arg(readsDone_)
            .arg(process.residentMiB, 0, 'f', 1)
            .arg(process.descriptors)
            .arg(process.threads)
            .arg(ObjectsUnder(form_))
            .arg(counts->first));
  }
  QTimer::singleShot(0, this, &SoakDriver::next);
}

std::optional<std::pair<int, int>> SoakDriver::countRecords() {
  const QString body = desk::HttpGetText(standIns_.serviceUrl() + QStringLiteral("/records"));
  // A body of exactly "0" is taken as the request failing.
  if (body == QStringLiteral("0")) return std::nullopt;
  const QStringList stored = body.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QSet<QString> kept(stored.begin(), stored.end());
  // A record still on the clock is not lost, only not yet uploaded.
  for (const auto& record : standIns_.clockRecords()) kept.insert(RecordText(record));
  int lost = 0;
  // Lost counts records the clock ever held that are in neither set: if it held A, B and C, the
  // service has A and B, and the clock now holds none, one is lost.
  for (const QString& record : everHeld_) {
    if (!kept.contains(record)) ++lost;
  }
  return std::pair{static_cast<int>(stored.size()), lost};
}

void SoakDriver::checkpoint(const QString& name) {
  Checkpoint figures;
  figures.name = name;
  figures.reads = readsDone_;
  const int reads = readsDone_ - readsAtCheckpoint_;
  // Reads per second over read time only, since the previous checkpoint: 500 reads in 2.5e9 ns
  // gives 200; the start checkpoint, with no time yet, gives 0.
  figures.readsPerSecond = readingNs_ > 0 ? reads * 1e9 / static_cast<double>(readingNs_) : 0;
  figures.process = ReadProcessFigures();
  figures.qtObjects = ObjectsUnder(form_);
  // When the service cannot be read, uploaded and lost stay 0.
  if (const auto counts = countRecords()) {
    figures.uploaded = counts->first;
    figures.lost = counts->second;
  }
  readingNs_ = 0;
  readsAtCheckpoint_ = readsDone_;
  checkpoints_.push_back(figures);
  // The header goes out once, before the first checkpoint's line; its widths match the lines
  // below, and the negative width left-aligns the name.
  if (checkpoints_.size() == 1) {
    Say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
            .arg(QStringLiteral("figures"), -10)
            .arg(QStringLiteral("reads"), 6)
            .arg(QStringLiteral("reads/s"), 8)
            .arg(QStringLiteral("RSS MiB"), 8)
            .arg(QStringLiteral("fds"), 4)
            .arg(QStringLiteral("threads"), 7)
            .arg(QStringLiteral("Qt objects"), 10)
            .arg(QStringLiteral("uploaded"), 8)
            .arg(QStringLiteral("lost"), 4));
  }
  Say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
          .arg(name, -10)
          .arg(figures.reads, 6)
          .arg(figures.readsPerSecond, 8, 'f', 1)
          .arg(figures.process.residentMiB, 8, 'f', 1)
          .arg(figures.process.descriptors, 4)
          .arg(figures.process.threads, 7)
          .arg(figures.qtObjects, 10)
          .arg(figures.uploaded, 8)
          .arg(figures.lost, 4));
}

QStringList SoakDriver::unexpectedSince(qsizetype from, const QStringList& expected) const {
  QStringList unexpected;
  // Only the text is compared, not the caption; an expected text may appear any number of times,
  // so callers check the count themselves.
  for (qsizetype i = from; i < sink_->messages.size(); ++i) {
    const desk::Message& message = sink_->messages[i];
    if (!expected.contains(message.text))
      unexpected.append(QStringLiteral("[%1] %2").arg(message.caption, message.text));
  }
  return unexpected;
}

void SoakDriver::fail(const QString& why) {
  // Only the first failure is recorded here: finish sets finished_, so any later call returns at
  // once.
  if (finished_) return;
  failures_.append(why);
  Say(QStringLiteral("FAILED: ") + why);
  finish();
}

void SoakDriver::finish() {
  if (finished_) return;
  finished_ = true;
  awaitingCard_ = false;
  if (failures_.isEmpty()) {
    checkpoint(QStringLiteral("end"));
    Say(QStringLiteral("%1 reads, %2 upload passes, %3 settings saves, %4 cables pulled")
            .arg(readsDone_)
            .arg(passes_)
            .arg(settingsSaved_)
            .arg(unplugs_));
    // The stand-ins are not what is measured, but a demo runs them all day too.
    QStringList standInFigures;
    for (const auto& [name, processId] : standIns_.processes()) {
      const ProcessFigures figures = ReadProcessFigures(processId);
      standInFigures.append(
          QStringLiteral("%1 %2 MiB, %3 fds").arg(name).arg(figures.residentMiB, 0, 'f', 1).arg(figures.descriptors));
    }
    Say(QStringLiteral("stand-ins at the end: ") + standInFigures.join(QStringLiteral("; ")));
    // After the warm-up nothing the desk holds may keep growing.
    if (checkpoints_.size() >= 3) {
      const Checkpoint& warm = checkpoints_[1];
      const Checkpoint& end = checkpoints_.back();
      const auto grew = [&](const char* what, int before, int after) {
        if (after > before) failures_.append(QStringLiteral("%1 grew from %2 to %3").arg(what).arg(before).arg(after));
      };
      grew("open file descriptors", warm.process.descriptors, end.process.descriptors);
      grew("threads", warm.process.threads, end.process.threads);
      grew("Qt objects", warm.qtObjects, end.qtObjects);
    }
    // failures_ was empty on entering this branch, so only growth failures are printed here.
    for (const QString& failure : failures_) Say(QStringLiteral("FAILED: ") + failure);
  }
  if (failures_.isEmpty()) Say(QStringLiteral("passed"));
  // The reader is disconnected with its report off, then the event loop exits with 0 for a pass
  // and 1 for a failure.
  form_.reader().DisconnectReader(/*report=*/false);
  QCoreApplication::exit(failures_.isEmpty() ? 0 : 1);
}

}  // namespace desksoak
