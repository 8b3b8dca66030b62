#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QSize>
#include <string_view>

#include "platform/raster_surface.h"

// The window's client area as the graph draws on it: a backing image drawn
// by the same rasterizer as the tests' surface, so that what the tests see is
// what the operator sees. Only text goes through Qt, in the window's font.
// Needs a QGuiApplication.
class QtSurface final : public razezi::RasterCanvas {
public:
  explicit QtSurface(QSize size);

  // A new backing image of the given size, all ButtonFace, as the client area
  // is before the repaint that follows a resize.
  void resize(QSize size);
  const QImage& image() const { return image_; }
  // Whether anything was drawn since the last call, so that the window knows
  // when to show the image again.
  bool takeDrawn();

  int textWidth(std::string_view text) const override;
  int textHeight(std::string_view text) const override;
  // Opaque text, as the window's canvas draws it: the text's extent in the
  // brush colour, the glyphs in TextColor.
  void textOut(int x, int y, std::string_view text) override;

protected:
  void beforeDrawing() override;

private:
  QImage image_;
  QFont font_;
  QFontMetrics metrics_;
  bool drawn_ = false;
};
