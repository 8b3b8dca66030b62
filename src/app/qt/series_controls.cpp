/*
 * Builds the series toolbar: two fixed actions, text under a bulb icon painted at run time. The
 * stop action starts enabled. The arm action starts disabled and only showAwaitingArming changes
 * that.
 */
#include "app/qt/series_controls.h"

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <string_view>

#include "app/window_behaviour.h"

namespace {

constexpr int IconSize = 32;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A light bulb: a glass of `glass` over a gray screw base.
QIcon BulbIcon(QColor glass) {
  // The pixmap is cleared to transparent so only the bulb shows on the button. In the 32-pixel
  // square the glass spans x 6 to 26, the base x 11 to 21 and y 21 to 29, and two lines at y 24
  // and 27 mark the screw thread.
  QPixmap pixmap(IconSize, IconSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 40, 40), 1.5));
  painter.setBrush(glass);
  painter.drawEllipse(QRectF(6, 2, 20, 20));
  painter.setBrush(QColor(150, 150, 150));
  painter.drawRect(QRectF(11, 21, 10, 8));
  painter.drawLine(QPointF(11, 24), QPointF(21, 24));
  painter.drawLine(QPointF(11, 27), QPointF(21, 27));
  return QIcon(pixmap);
}

}  // namespace

SeriesControls::SeriesControls(QWidget* parent) : QToolBar(QStringLiteral("Series"), parent) {
  setObjectName(QStringLiteral("SeriesControls"));
  setMovable(false);
  setFloatable(false);
  setIconSize(QSize(IconSize, IconSize));
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

  stop_ = addAction(BulbIcon(QColor(45, 45, 60)), ToQString(razezi::StopBulb.caption));
  stop_->setObjectName(QStringLiteral("StopBulb"));
  stop_->setToolTip(ToQString(razezi::StopBulb.toolTip));

  arm_ = addAction(BulbIcon(QColor(255, 215, 60)), ToQString(razezi::ArmBulb.caption));
  arm_->setObjectName(QStringLiteral("ArmCapture"));
  arm_->setShortcut(QKeySequence(Qt::Key_Space));
  // As a window shortcut, Space works anywhere in the main window, not only while the toolbar has
  // focus.
  arm_->setShortcutContext(Qt::WindowShortcut);
  arm_->setToolTip(ToQString(razezi::ArmBulb.toolTip));
  // A disabled action's shortcut does not fire, so Space does nothing until a capture waits for
  // arming.
  arm_->setEnabled(false);
}

void SeriesControls::showAwaitingArming(bool awaiting) { arm_->setEnabled(awaiting); }
