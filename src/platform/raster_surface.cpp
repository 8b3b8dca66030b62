/*
 * Rasterizes the Surface drawing operations into 32-bit pixels and provides an in-memory surface
 * of its own. RasterCanvas writes through bits_, width_, height_ and stride_, which attach sets.
 * Each drawing call that can change a pixel runs beforeDrawing first, then writes through paint,
 * walk or a direct pointer walk, clipped to the client area. Flood fill keeps its visited map and
 * seed stack between calls. RasterSurface owns its pixel vector, attaches it again on each resize,
 * and draws text as solid boxes sized by fixed metrics.
 */
#include "platform/raster_surface.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "platform/uint128.h"

namespace razezi {

namespace {

// Pixels carry 0xFF in their top byte; colour comparisons look only at the RGB bits.
constexpr std::uint32_t RgbMask = 0x00FFFFFFu;

// 0 <= value < size, for a size that is not negative.
bool Within(int value, int size) {
  // A negative value becomes a huge unsigned one, so one comparison checks both ends; e.g.
  // Within(-1, 10) is false.
  return static_cast<unsigned>(value) < static_cast<unsigned>(size);
}

}  // namespace

void RasterCanvas::attach(std::uint32_t* bits, int width, int height, std::ptrdiff_t stride) {
  // A buffer with no area may be null; a stride shorter than a row would make rows overlap.
  if (width < 0 || height < 0 || stride < width || (bits == nullptr && width > 0 && height > 0)) {
    throw std::invalid_argument("raster memory does not hold the client area");
  }
  bits_ = bits;
  width_ = width;
  height_ = height;
  stride_ = stride;
}

Color RasterCanvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("pixel outside the client area");
  }
  return DecodePixel(bits_[y * stride_ + x]);
}

void RasterCanvas::fillBox(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                           Color color) {
  // beforeDrawing runs even when the box lies wholly outside and nothing changes.
  beforeDrawing();
  paint(x1, y1, x2, y2, EncodePixel(color));
}

void RasterCanvas::paint(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                         std::uint32_t pixel) {
  // Clamped to the client area; e.g. with width 0, x2 becomes -1 below x1 = 0 and nothing is
  // painted.
  x1 = std::max<std::int64_t>(x1, 0);
  y1 = std::max<std::int64_t>(y1, 0);
  x2 = std::min<std::int64_t>(x2, width_ - 1);
  y2 = std::min<std::int64_t>(y2, height_ - 1);
  // Only the columns are checked here; rows with y1 > y2 skip the loop below on their own.
  if (x1 > x2) {
    return;
  }
  for (std::int64_t y = y1; y <= y2; ++y) {
    std::fill(bits_ + y * stride_ + x1, bits_ + y * stride_ + x2 + 1, pixel);
  }
}

void RasterCanvas::rectangle(int x1, int y1, int x2, int y2) {
  // Corners in either order describe the same rectangle.
  const std::int64_t left = std::min(x1, x2);
  const std::int64_t top = std::min(y1, y2);
  // The far corner is exclusive: rectangle(0, 0, 3, 2) covers columns 0..2 and rows 0..1, so zero
  // width or height draws nothing.
  const std::int64_t right = std::int64_t{std::max(x1, x2)} - 1;
  const std::int64_t bottom = std::int64_t{std::max(y1, y2)} - 1;
  if (right < left || bottom < top) {
    return;
  }
  beforeDrawing();
  const std::uint32_t outline = EncodePixel(pen_);
  // Interior first, edges over it; for a box two pixels wide the interior is empty (left + 1 = 1 >
  // right - 1 = 0) and only the outline shows.
  paint(left + 1, top + 1, right - 1, bottom - 1, EncodePixel(brush_));
  paint(left, top, right, top, outline);
  paint(left, bottom, right, bottom, outline);
  paint(left, top, left, bottom, outline);
  paint(right, top, right, bottom, outline);
}

bool RasterCanvas::fillable(int x, int y, std::uint32_t border) const {
  const std::size_t at =
      static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  // reached_ is indexed with width_, not stride_, because it covers the client area only.
  return reached_[at] == 0 && (bits_[y * stride_ + x] & RgbMask) != border;
}

void RasterCanvas::floodFill(int x, int y, Color border) {
  const std::uint32_t borderRgb = EncodePixel(border) & RgbMask;
  // A seed outside the area or on the border colour fills nothing and does not call beforeDrawing.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ ||
      (bits_[y * stride_ + x] & RgbMask) == borderRgb) {
    return;
  }
  beforeDrawing();
  // Pixels of the brush colour inside the region belong to it too, so the
  // fill remembers where it has been instead of looking at colours.
  reached_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  seeds_.clear();
  seeds_.push_back({x, y});
  const std::uint32_t fill = EncodePixel(brush_);
  // Scanline fill: each popped seed grows into the longest fillable run on its row, the run is
  // marked and painted, and the rows above and below get one seed per fillable stretch beside it.
  while (!seeds_.empty()) {
    const Seed seed = seeds_.back();
    seeds_.pop_back();
    // A seed may have been covered by another run after it was pushed.
    if (!fillable(seed.x, seed.y, borderRgb)) {
      continue;
    }
    int left = seed.x;
    while (left > 0 && fillable(left - 1, seed.y, borderRgb)) {
      --left;
    }
    int right = seed.x;
    while (right < width_ - 1 && fillable(right + 1, seed.y, borderRgb)) {
      ++right;
    }
    const std::size_t row = static_cast<std::size_t>(seed.y) * static_cast<std::size_t>(width_);
    // Marking before scanning the neighbour rows stops those rows from seeding this run again.
    std::fill(reached_.begin() + static_cast<std::ptrdiff_t>(row) + left,
              reached_.begin() + static_cast<std::ptrdiff_t>(row) + right + 1, 1);
    paint(left, seed.y, right, seed.y, fill);
    for (const int next : {seed.y - 1, seed.y + 1}) {
      if (next < 0 || next >= height_) {
        continue;
      }
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        const bool open = fillable(i, next, borderRgb);
        // One seed per stretch: along a run over columns 2..8 whose neighbour row is open at 2..4
        // and 6..8, seeds go to 2 and 6.
        if (open && !inRun) {
          seeds_.push_back({i, next});
        }
        inRun = open;
      }
    }
  }
}

void RasterCanvas::polyline(const Point* points, std::size_t count) {
  // Fewer than two points make no segment, and beforeDrawing is skipped.
  if (count < 2) {
    return;
  }
  beforeDrawing();
  const std::uint32_t pixel = EncodePixel(pen_);
  for (std::size_t i = 1; i < count; ++i) {
    const Point from = points[i - 1];
    const Point to = points[i];
    if (from == to) {
      continue;  // sets nothing; many segments of a trace are of this kind
    }
    // A segment with either end outside the area takes the clipped path.
    if (!(Within(from.x, width_) && Within(from.y, height_) && Within(to.x, width_) &&
          Within(to.y, height_))) {
      line(from, to, pixel);
      continue;
    }
    // The common case, a trace's segment inside the client area, walks memory
    // without clipping; it sets the same pixels as line().
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    std::uint32_t* p = bits_ + from.y * stride_ + from.x;
    const std::ptrdiff_t yPitch = dy > 0 ? stride_ : -stride_;
    // Vertical: |dy| pixels starting at `from`, stopping before `to`.
    if (dx == 0) {
      // Most moving segments of a trace stay in their column.
      for (int n = std::abs(dy); n > 0; --n, p += yPitch) {
        *p = pixel;
      }
      continue;
    }
    const std::ptrdiff_t xPitch = dx > 0 ? 1 : -1;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int major = xMajor ? std::abs(dx) : std::abs(dy);
    const int minor = xMajor ? std::abs(dy) : std::abs(dx);
    const std::ptrdiff_t majorPitch = xMajor ? xPitch : yPitch;
    const std::ptrdiff_t minorPitch = xMajor ? yPitch : xPitch;
    // The error starts at half a step (major in units of 2 * major), so the minor coordinate
    // rounds half up as in walk(); e.g. dx = 4, dy = 1 sets (0,0), (1,0), (2,1), (3,1).
    int rest = major;
    for (int k = 0; k < major; ++k) {
      *p = pixel;
      p += majorPitch;
      rest += 2 * minor;
      if (rest >= 2 * major) {
        rest -= 2 * major;
        p += minorPitch;
      }
    }
  }
}

void RasterCanvas::line(Point from, Point to, std::uint32_t pixel) {
  // Differences in 64 bits: corners anywhere in the int32 range would overflow int.
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  const std::int64_t adx = dx < 0 ? -dx : dx;
  const std::int64_t ady = dy < 0 ? -dy : dy;
  if (adx >= ady) {
    // A zero-length segment sets nothing.
    if (adx != 0) {
      // With x the major axis one step is one pixel in memory and a minor step is one row, stride_
      // apart; a tie (adx == ady) also goes here.
      walk({from.x, from.y, dx > 0 ? 1 : -1, dy >= 0 ? 1 : -1, adx, ady, width_, height_, 1,
            stride_},
           pixel);
    }
  } else {
    walk({from.y, from.x, dy > 0 ? 1 : -1, dx >= 0 ? 1 : -1, ady, adx, height_, width_, stride_, 1},
         pixel);
  }
}

void RasterCanvas::walk(const Walk& w, std::uint32_t pixel) {
  // Step k lies at major0 + k on the longer axis and at minor0 + k * minor /
  // major, rounded half up, on the other. Only the steps whose major
  // coordinate lies inside the client area are walked, so a segment far
  // outside it costs nothing.
  std::int64_t first = 0;
  std::int64_t last = 0;
  if (w.majorStep > 0) {
    // Steps whose major coordinate lies in 0..majorSize-1, capped at major - 1 so `to` stays
    // unset; e.g. major0 = -5, major 10, size 3: first 5, last min(9, 7) = 7.
    first = std::max<std::int64_t>(0, -w.major0);
    last = std::min(w.major - 1, w.majorSize - 1 - w.major0);
  } else {
    first = std::max<std::int64_t>(0, w.major0 - (w.majorSize - 1));
    last = std::min(w.major - 1, w.major0);
  }
  if (first > last) {
    return;
  }
  // Offset and remainder of (2 * first * minor + major) / (2 * major); the
  // product may need more than 64 bits.
  const std::int64_t twoMajor = 2 * w.major;
  const std::int64_t twoMinor = 2 * w.minor;
  std::int64_t offset = 0;
  // With first = 0 the division would give offset 0 and remainder major, set here without
  // dividing.
  std::int64_t rest = w.major;
  if (first > 0) {
    const UInt128 start =
        UInt128{static_cast<std::uint64_t>(2 * first)} * static_cast<std::uint64_t>(w.minor) +
        static_cast<std::uint64_t>(w.major);
    const auto divisor = static_cast<std::uint64_t>(twoMajor);
    offset = static_cast<std::int64_t>(static_cast<std::uint64_t>(start / divisor));
    rest = static_cast<std::int64_t>(static_cast<std::uint64_t>(start % divisor));
  }
  std::int64_t along = w.major0 + w.majorStep * first;
  std::int64_t across = w.minor0 + w.minorStep * offset;
  for (std::int64_t k = first; k <= last; ++k) {
    // A step whose minor coordinate is still before the area sets nothing but keeps walking toward
    // it.
    if (across >= 0 && across < w.minorSize) {
      bits_[along * w.majorPitch + across * w.minorPitch] = pixel;
    } else if ((w.minorStep > 0 && across >= w.minorSize) || (w.minorStep < 0 && across < 0)) {
      break;  // past the client area, never to come back
    }
    along += w.majorStep;
    rest += twoMinor;
    // Same half-up rounding as the unclipped loop in polyline.
    if (rest >= twoMajor) {
      rest -= twoMajor;
      across += w.minorStep;
    }
  }
}

RasterSurface::RasterSurface(int width, int height, TextMetrics metrics) : metrics_(metrics) {
  // Checked here so that textWidth and textOut never work with negative sizes.
  if (metrics.charWidth < 0 || metrics.charHeight < 0) {
    throw std::invalid_argument("text metrics must not be negative");
  }
  resize(width, height);
}

void RasterSurface::resize(int width, int height) {
  if (width < 0 || height < 0) {
    throw std::invalid_argument("client area size must not be negative");
  }
  // The vector is contiguous, so the stride equals the width; attach must follow because assign
  // may move the data.
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                 EncodePixel(ButtonFace));
  attach(pixels_.data(), width, height, width);
}

int RasterSurface::textWidth(std::string_view text) const {
  const auto width = static_cast<long long>(text.size()) * metrics_.charWidth;
  // Computed in long long: e.g. 400 million characters of width 6 exceed INT_MAX.
  if (width > INT_MAX) {
    throw std::length_error("text too long to measure");
  }
  return static_cast<int>(width);
}

int RasterSurface::textHeight(std::string_view) const { return metrics_.charHeight; }

void RasterSurface::textOut(int x, int y, std::string_view text) {
  const std::int64_t bottom = std::int64_t{y} + metrics_.charHeight - 1;
  // The whole extent in the brush colour first, then a box per character ending at charWidth - 2,
  // so width 6 fills columns 0..4 and leaves the last in the brush colour.
  fillBox(x, y, std::int64_t{x} + textWidth(text) - 1, bottom, brushColor());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ') {
      const std::int64_t left = x + static_cast<std::int64_t>(i) * metrics_.charWidth;
      fillBox(left, y, left + metrics_.charWidth - 2, bottom, TextColor);
    }
  }
}

}  // namespace razezi
