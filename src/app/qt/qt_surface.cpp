#include "app/qt/qt_surface.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>

namespace {

QColor ToQColor(razezi::Color c) { return QColor(c.r, c.g, c.b); }

// The window's font: 8 points (11 pixels) of "MS Sans Serif", or the
// desktop's sans-serif face where that is not installed, so that the
// graph's margins come out near their designed 18 and 52 pixels.
QFont WindowFont() {
  QFont font;
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Sans Serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  return font;
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtSurface::QtSurface(QSize size) : font_(WindowFont()), metrics_(font_) { resize(size); }

void QtSurface::resize(QSize size) {
  image_ = QImage(size.expandedTo(QSize(0, 0)), QImage::Format_RGB32);
  image_.fill(ToQColor(razezi::ButtonFace));
  beforeDrawing();
}

bool QtSurface::takeDrawn() {
  const bool drawn = drawn_;
  drawn_ = false;
  return drawn;
}

void QtSurface::beforeDrawing() {
  drawn_ = true;
  // bits() gives the image memory of its own should someone hold a copy of
  // it, so the pixels are looked up afresh before every change.
  attach(reinterpret_cast<std::uint32_t*>(image_.bits()), image_.width(), image_.height(),
         image_.bytesPerLine() / 4);
}

int QtSurface::textWidth(std::string_view text) const {
  // The graph measures "H" for every scan: a single character is measured
  // without building a QString, which would take memory on every tick.
  if (text.size() == 1) {
    return metrics_.horizontalAdvance(QLatin1Char(text.front()));
  }
  return metrics_.horizontalAdvance(ToQString(text));
}

int QtSurface::textHeight(std::string_view) const { return metrics_.height(); }

void QtSurface::textOut(int x, int y, std::string_view text) {
  beforeDrawing();
  const QString content = ToQString(text);
  QPainter painter(&image_);
  painter.fillRect(QRect(x, y, metrics_.horizontalAdvance(content), metrics_.height()),
                   ToQColor(brushColor()));
  painter.setFont(font_);
  painter.setPen(ToQColor(razezi::TextColor));
  painter.drawText(x, y + metrics_.ascent(), content);
}
