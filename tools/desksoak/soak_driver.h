// SPDX-License-Identifier: MIT
// A working day at the front desk, played through memberdesk's windows:
// member card reads through "读取会员卡", an attendance upload pass every so
// many reads (the clock gaining punches in between), the settings dialog
// opened and saved now and then, and the reader's cable pulled and the
// reader connected again a few times. Figures of the process are taken at
// the start, after the warm-up (the first upload pass) and at the end.
//
// The day fails on a read that does not reach the page, a message nobody
// expects, a record lost (neither in the service nor still on the clock),
// or descriptors, threads or Qt objects that grow after the warm-up.
#pragma once

#include "process_figures.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace attendance {
class TForm3;
}  // namespace attendance

namespace desk {
class TForm1;
}  // namespace desk

namespace desksoak {

class StandIns;
class RecordingSink;

struct SoakPlan {
  int reads = 10000;
  int uploadEvery = 500;  // reads between upload passes (one ends the day)
  int settingsEvery = 1000;
  int unplugEvery = 2500;
  int punchesPerPass = 10;  // punches the clock takes before each pass
};

// One line of figures.
struct Checkpoint {
  QString name;
  int reads = 0;
  double readsPerSecond = 0;  // over the reads since the checkpoint before
  ProcessFigures process;
  int qtObjects = 0;  // the main window and every object under it
  int uploaded = 0;   // records the service holds
  int lost = 0;       // records neither in the service nor on the clock
};

class SoakDriver : public QObject {
  Q_OBJECT

 public:
  SoakDriver(desk::TForm1& form, StandIns& standIns, SoakPlan plan);
  ~SoakDriver() override;

 private:
  void pageLoaded(bool ok);
  void next();
  void read();
  void cardTaken(bool delivered);
  void pullCable();
  void saveSettings();
  void upload();
  void startPass(attendance::TForm3& dialog);
  // Records the service holds, and how many the clock ever held are lost.
  std::optional<std::pair<int, int>> countRecords();
  void checkpoint(const QString& name);
  void fail(const QString& why);
  void finish();
  // Messages shown since `from` that were not expected.
  QStringList unexpectedSince(qsizetype from, const QStringList& expected) const;

  desk::TForm1& form_;
  StandIns& standIns_;
  SoakPlan plan_;
  std::unique_ptr<RecordingSink> sink_;
  bool started_ = false;
  bool finished_ = false;
  bool awaitingCard_ = false;
  int readsDone_ = 0;
  int lastSettingsAt_ = -1;
  int lastUnplugAt_ = -1;
  bool settingsFilled_ = false;
  int settingsSaved_ = 0;
  int unplugs_ = 0;
  int passes_ = 0;
  qsizetype messagesBeforeRead_ = 0;
  QElapsedTimer readClock_;
  qint64 readingNs_ = 0;  // time spent in reads since the last checkpoint
  int readsAtCheckpoint_ = 0;
  QSet<QString> everHeld_;  // every record the clock held at a pass
  std::vector<Checkpoint> checkpoints_;
  QStringList failures_;
};

}  // namespace desksoak
