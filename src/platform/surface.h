#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace razezi {

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(Color, Color) = default;
};

inline constexpr Color White{255, 255, 255};
inline constexpr Color Gray{128, 128, 128};
inline constexpr Color Blue{0, 0, 255};

struct Point {
  std::int32_t x = 0, y = 0;
  friend constexpr bool operator==(Point, Point) = default;
};

// The window's client area as the graph draws on it. Coverage follows the
// usual raster rules: a rectangle covers columns x1..x2-1 and rows y1..y2-1,
// a polyline does not set its last point.
class Surface {
public:
  virtual ~Surface() = default;
  virtual int clientWidth() const = 0;
  virtual int clientHeight() const = 0;
  virtual int textWidth(std::string_view text) const = 0;
  virtual int textHeight(std::string_view text) const = 0;
  virtual void setPenColor(Color color) = 0;
  virtual void setBrushColor(Color color) = 0;
  // Outline in the pen colour, interior in the brush colour.
  virtual void rectangle(int x1, int y1, int x2, int y2) = 0;
  // Fills with the brush colour the region around (x, y) bounded by `border`.
  virtual void floodFill(int x, int y, Color border) = 0;
  virtual void polyline(const Point* points, std::size_t count) = 0;
  virtual void textOut(int x, int y, std::string_view text) = 0;
};

}  // namespace razezi
