// SPDX-License-Identifier: MIT
#include "desk/ui/status_panels.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>

namespace desk {

// Each width gets one panel, starting with empty text and not program-drawn; the styled background
// lets a style sheet paint the bar.
StatusPanels::StatusPanels(const QList<int>& widths, QWidget* parent)
    : QWidget(parent), widths_(widths), texts_(widths.size()), programDrawn_(widths.size(), false) {
  setObjectName(QStringLiteral("StatusBar"));
  setAttribute(Qt::WA_StyledBackground, true);
}

void StatusPanels::setPanelText(int panel, const QString& text) {
  // A panel out of range is ignored; only that panel's rectangle is repainted.
  if (panel < 0 || panel >= panelCount()) return;
  texts_[panel] = text;
  update(panelRect(panel));
}

QString StatusPanels::panelText(int panel) const {
  return panel >= 0 && panel < panelCount() ? texts_[panel] : QString();
}

void StatusPanels::setProgramDrawn(int panel, bool programDrawn) {
  if (panel < 0 || panel >= panelCount()) return;
  programDrawn_[panel] = programDrawn;
  // The announcement comes at once, so the owner can place its widget without waiting for a
  // resize.
  announceProgramDrawn();
}

// Widths {200, 150, 100} on a 600x20 bar give panel 1 the rectangle (202, 2) to (347, 17), and the
// last panel, which runs to the bar's right edge, (352, 2) to (597, 17). The max keeps a
// too-narrow panel from turning inside out.
QRect StatusPanels::panelRect(int panel) const {
  if (panel < 0 || panel >= panelCount()) return {};
  int left = 0;
  for (int i = 0; i < panel; ++i) left += widths_[i];
  const int right = panel == panelCount() - 1 ? width() : left + widths_[panel];
  // A panel sits inside a 2-pixel frame, as the text panels are drawn.
  return QRect(QPoint(left + 2, 2), QPoint(std::max(left + 2, right - 3), height() - 3));
}

void StatusPanels::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  for (int panel = 0; panel < panelCount(); ++panel) {
    const QRect inner = panelRect(panel);
    painter.setPen(palette().color(QPalette::Mid));
    // The frame lies one pixel outside the inner rectangle at the top and left.
    painter.drawRect(inner.adjusted(-1, -1, 0, 0));
    // A program-drawn panel gets its frame but no text, leaving room for the owner's widget.
    if (programDrawn_[panel]) continue;
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, texts_[panel]);
  }
}

void StatusPanels::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize changes the last panel's width, so its rectangle is announced again.
  announceProgramDrawn();
}

void StatusPanels::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  announceProgramDrawn();
}

void StatusPanels::announceProgramDrawn() {
  for (int panel = 0; panel < panelCount(); ++panel) {
    if (programDrawn_[panel]) emit drawPanel(panel, panelRect(panel));
  }
}

}  // namespace desk
