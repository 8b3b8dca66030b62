#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/surface.h"

namespace razezi {

// What the client area shows where the program has not drawn: the desktop's
// button face.
inline constexpr Color ButtonFace{240, 240, 240};
// Colour of text: the window's font is drawn in the window-text colour.
inline constexpr Color TextColor{0, 0, 0};

// A pixel in memory: 0xFFRRGGBB, the layout of a 32-bit RGB QImage, so that the
// window's backing image and the tests' buffer are drawn by the same code.
constexpr std::uint32_t EncodePixel(Color c) {
  return 0xFF000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
}
constexpr Color DecodePixel(std::uint32_t p) {
  return Color{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
               static_cast<std::uint8_t>(p)};
}

// Everything of Surface except text, rasterized into 32-bit pixels that a
// subclass owns. Every operation is clipped to the pixels; none allocates
// except flood fill, which keeps its work space for the next fill.
class RasterCanvas : public Surface {
public:
  int clientWidth() const override { return width_; }
  int clientHeight() const override { return height_; }
  void setPenColor(Color color) override { pen_ = color; }
  void setBrushColor(Color color) override { brush_ = color; }
  void rectangle(int x1, int y1, int x2, int y2) override;
  void floodFill(int x, int y, Color border) override;
  void polyline(const Point* points, std::size_t count) override;

  // Throws std::out_of_range outside the client area.
  Color pixel(int x, int y) const;

protected:
  // Pen black and brush white, as a fresh window's drawing surface has them.
  RasterCanvas() = default;

  // Draws from now on into `bits`: `height` rows `stride` pixels apart.
  void attach(std::uint32_t* bits, int width, int height, std::ptrdiff_t stride);
  // Fills columns x1..x2 and rows y1..y2, both inclusive.
  void fillBox(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, Color color);
  Color brushColor() const { return brush_; }
  // Runs before any pixel changes, so that a subclass can make its memory
  // writable and note that the picture changed.
  virtual void beforeDrawing() {}

private:
  struct Seed {
    int x, y;
  };

  // Clipped; no call of beforeDrawing.
  void paint(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
             std::uint32_t pixel);
  // A segment as steps along its longer ("major") axis.
  struct Walk {
    std::int64_t major0, minor0;            // the first point
    std::int64_t majorStep, minorStep;      // +1 or -1
    std::int64_t major, minor;              // lengths along each axis, major >= minor
    std::int64_t majorSize, minorSize;      // the client area along each axis
    std::ptrdiff_t majorPitch, minorPitch;  // distance in memory of one step
  };

  // From `from` towards `to`, leaving `to` itself unset.
  void line(Point from, Point to, std::uint32_t pixel);
  void walk(const Walk& w, std::uint32_t pixel);
  void set(std::int64_t x, std::int64_t y, std::uint32_t pixel) { bits_[y * stride_ + x] = pixel; }
  bool fillable(int x, int y, std::uint32_t border) const;

  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t stride_ = 0;
  Color pen_{0, 0, 0};
  Color brush_ = White;
  std::vector<std::uint8_t> reached_;  // flood fill: pixels already taken
  std::vector<Seed> seeds_;            // flood fill: runs still to look at
};

// Fixed text metrics in place of a font.
struct TextMetrics {
  int charWidth = 6;
  int charHeight = 13;
};

// A client area in its own memory, with a font of fixed metrics whose glyphs
// are solid boxes: what the tests draw on.
class RasterSurface final : public RasterCanvas {
public:
  RasterSurface(int width, int height, TextMetrics metrics);

  // A new client area of the given size, all ButtonFace, as after a resize of
  // the window before its repaint.
  void resize(int width, int height);

  int textWidth(std::string_view text) const override;
  int textHeight(std::string_view text) const override;
  // The text's extent in the brush colour, each character but a blank a box
  // in TextColor one column narrower than the character.
  void textOut(int x, int y, std::string_view text) override;

private:
  std::vector<std::uint32_t> pixels_;
  TextMetrics metrics_;
};

}  // namespace razezi
