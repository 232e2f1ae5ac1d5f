// SPDX-License-Identifier: MIT
// A status bar of fixed-width panels, the last one reaching to the right
// edge. Panels marked as program-drawn are left empty and announced through
// drawPanel whenever their rectangle may have changed, so that the owner can
// place a widget in them.
#pragma once

#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

namespace desk {

class StatusPanels : public QWidget {
  Q_OBJECT

 public:
  StatusPanels(const QList<int>& widths, QWidget* parent = nullptr);

  int panelCount() const { return static_cast<int>(widths_.size()); }
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const;
  void setProgramDrawn(int panel, bool programDrawn);
  QRect panelRect(int panel) const;

 signals:
  void drawPanel(int panel, const QRect& rect);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void announceProgramDrawn();

  QList<int> widths_;
  QStringList texts_;
  QList<bool> programDrawn_;
};

}  // namespace desk
