/*
 * Tests RasterSurface, the in-memory surface the test platform draws into. It is filled with a
 * background colour and drawn on with a pen and a brush through rectangles, polylines, flood fill
 * and text boxes. Picture renders a surface as one character per pixel, so each test compares it
 * with a grid built by Rows; an unknown colour shows as '?'. The segment tests check the line rule
 * as a property instead of a fixed picture: one pixel for each step along the longer axis, within
 * half a pixel of the ideal line, with the end point left unset. Clipping is checked against the
 * same segment shifted onto a surface large enough to hold it.
 */
#include "platform/raster_surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace razezi {
namespace {

// A brush colour that none of the surface's named colours use, so filled areas stand out in a
// Picture.
constexpr Color Red{255, 0, 0};

// The surface as text, one character per pixel and one line per row.
std::string Picture(const RasterSurface& s) {
  std::string text;
  for (int y = 0; y < s.clientHeight(); ++y) {
    for (int x = 0; x < s.clientWidth(); ++x) {
      const Color c = s.pixel(x, y);
      text += c == ButtonFace  ? '.'
              : c == White     ? 'w'
              : c == Gray      ? 'g'
              : c == Blue      ? 'b'
              : c == Red       ? 'r'
              : c == TextColor ? 'k'
                               : '?';
    }
    text += '\n';
  }
  return text;
}

std::string Rows(std::initializer_list<const char*> rows) {
  std::string text;
  for (const char* row : rows) {
    text += row;
    text += '\n';
  }
  return text;
}

TEST(RasterSurface, StartsInButtonFaceAndResizeStartsOver) {
  // Empty text metrics are enough for tests that draw no text.
  RasterSurface s(3, 2, {});
  EXPECT_EQ(Picture(s), Rows({"...", "..."}));
  s.setPenColor(Blue);
  s.rectangle(0, 0, 3, 2);
  // Resizing drops the blue rectangle, and every pixel is the background again.
  s.resize(2, 3);
  EXPECT_EQ(s.clientWidth(), 2);
  EXPECT_EQ(s.clientHeight(), 3);
  EXPECT_EQ(Picture(s), Rows({"..", "..", ".."}));
}

TEST(RasterSurface, PixelOutsideTheClientAreaThrows) {
  const RasterSurface s(4, 3, {});
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {4, 0}, {0, 3}}) {
    // The client area runs from 0 to width - 1 and from 0 to height - 1, so each of these
    // coordinates lies one step outside it.
    EXPECT_THROW((void)s.pixel(x, y), std::out_of_range) << x << "," << y;
  }
}

TEST(RasterSurface, RectangleCoversUpToButExcludingTheSecondCorner) {
  RasterSurface s(7, 6, {});
  s.setPenColor(Gray);  // brush starts white
  // Corners (1,1) and (6,5) outline columns 1 to 5 and rows 1 to 4 in the pen colour and fill the
  // inside with the brush.
  s.rectangle(1, 1, 6, 5);
  EXPECT_EQ(Picture(s), Rows({".......",  //
                              ".ggggg.",  //
                              ".gwwwg.",  //
                              ".gwwwg.",  //
                              ".ggggg.",  //
                              "......."}));
}

TEST(RasterSurface, RectangleTakesItsCornersInEitherOrderAndIsClipped) {
  RasterSurface a(6, 5, {});
  RasterSurface b(6, 5, {});
  for (RasterSurface* s : {&a, &b}) {
    s->setPenColor(Gray);
    s->setBrushColor(Red);
  }
  // The left and right edges at -2 and 8 fall off the surface, so rows 1 and 3 are outline across
  // the whole width and row 2 is all brush.
  a.rectangle(-2, 1, 9, 4);
  b.rectangle(9, 4, -2, 1);
  EXPECT_EQ(Picture(a), Rows({"......",  //
                              "gggggg",  //
                              "rrrrrr",  //
                              "gggggg",  //
                              "......"}));
  EXPECT_EQ(Picture(a), Picture(b));
}

TEST(RasterSurface, EmptyRectangleDrawsNothing) {
  RasterSurface s(4, 4, {});
  // Equal x corners or equal y corners leave zero width or height, so nothing is drawn.
  s.rectangle(2, 1, 2, 3);
  s.rectangle(1, 2, 3, 2);
  EXPECT_EQ(Picture(s), Rows({"....", "....", "....", "...."}));
}

TEST(RasterSurface, FloodFillStopsAtTheBorderColourOnlyAndNotDiagonally) {
  RasterSurface s(7, 5, {});
  // A gray ring with a diagonal gap at its top right, holding red and blue
  // pixels; the blue ones are the brush colour and still belong to the region.
  s.setPenColor(Gray);
  s.setBrushColor(Red);
  s.rectangle(0, 0, 5, 5);
  s.setPenColor(Blue);
  const Point stroke[] = {{1, 1}, {3, 1}};
  // Sets (1,1) and (2,1) blue but leaves (3,1) red, since a polyline does not set its last point.
  s.polyline(stroke, 2);
  s.setBrushColor(Blue);
  // The third argument is the border colour. The fill spreads through every other colour, red and
  // blue alike, and turns them into the brush colour.
  s.floodFill(3, 3, Gray);
  EXPECT_EQ(Picture(s), Rows({"ggggg..",  //
                              "gbbbg..",  //
                              "gbbbg..",  //
                              "gbbbg..",  //
                              "ggggg.."}));
}

TEST(RasterSurface, FloodFillFillsEverythingReachableAroundObstacles) {
  RasterSurface s(6, 4, {});
  s.setPenColor(Gray);
  const Point wall[] = {{2, 0}, {2, 3}};  // a wall with a gap in the last row
  // The last point (2,3) is left unset, so the wall covers rows 0 to 2 and row 3 stays open.
  s.polyline(wall, 2);
  s.setBrushColor(White);
  s.floodFill(0, 0, Gray);
  EXPECT_EQ(Picture(s), Rows({"wwgwww",  //
                              "wwgwww",  //
                              "wwgwww",  //
                              "wwwwww"}));
}

TEST(RasterSurface, FloodFillFromTheBorderOrOutsideDoesNothing) {
  RasterSurface s(3, 3, {});
  s.setPenColor(Gray);
  s.rectangle(0, 0, 3, 3);
  const std::string before = Picture(s);
  s.setBrushColor(Red);
  // The start pixel is the border colour here, and the next two starts lie outside the surface.
  s.floodFill(0, 0, Gray);
  s.floodFill(-1, 1, Gray);
  s.floodFill(1, 3, Gray);
  EXPECT_EQ(Picture(s), before);
}

TEST(RasterSurface, PolylineJoinsItsPointsAndLeavesTheLastOneUnset) {
  RasterSurface s(6, 5, {});
  s.setPenColor(Blue);
  // The repeated last point adds a zero-length segment. Each corner is set as the start of the
  // next segment, and (1,3) stays unset.
  const Point path[] = {{0, 0}, {4, 0}, {4, 3}, {1, 3}, {1, 3}};
  s.polyline(path, 5);
  EXPECT_EQ(Picture(s), Rows({"bbbbb.",  //
                              "....b.",  //
                              "....b.",  //
                              "..bbb.",  //
                              "......"}));
}

TEST(RasterSurface, PolylineOfOnePointOrOfZeroLengthDrawsNothing) {
  RasterSurface s(3, 3, {});
  s.setPenColor(Blue);
  const Point same[] = {{1, 1}, {1, 1}, {1, 1}};
  // A count of 1 has no segment, and three equal points make only zero-length segments.
  s.polyline(same, 1);
  s.polyline(same, 3);
  EXPECT_EQ(Picture(s), Rows({"...", "...", "..."}));
}

struct Segment {
  Point from, to;
};

// Every step along the longer axis sets one pixel, the one nearest the ideal
// line, and the end point is left out.
TEST(RasterSurface, SegmentsTakeOnePixelPerStepNearestTheIdealLine) {
  // Horizontal, vertical, 45 degree, reversed, shallow and steep segments, and one pair that
  // differs only in direction.
  const Segment segments[] = {
      {{0, 0}, {19, 0}},  {{3, 0}, {3, 14}}, {{0, 0}, {14, 14}}, {{19, 14}, {0, 0}},
      {{0, 14}, {19, 3}}, {{2, 1}, {5, 14}}, {{18, 13}, {1, 9}}, {{10, 14}, {12, 0}},
      {{0, 7}, {19, 8}},  {{19, 8}, {0, 7}},
  };
  for (const Segment& seg : segments) {
    RasterSurface s(20, 15, {});
    s.setPenColor(Blue);
    const Point pts[] = {seg.from, seg.to};
    s.polyline(pts, 2);
    const int dx = seg.to.x - seg.from.x;
    const int dy = seg.to.y - seg.from.y;
    // At 45 degrees the tie goes to x as the major axis.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int k = 0; k < steps; ++k) {
      const double t = static_cast<double>(k) / steps;
      const double ideal = xMajor ? seg.from.y + t * dy : seg.from.x + t * dx;
      // The major-axis coordinate at step k, moving one pixel toward the end point.
      const int along = (xMajor ? seg.from.x : seg.from.y) + k * ((xMajor ? dx : dy) > 0 ? 1 : -1);
      int hits = 0;
      for (int across = 0; across < (xMajor ? 15 : 20); ++across) {
        if (s.pixel(xMajor ? along : across, xMajor ? across : along) == Blue) {
          ++hits;
          // A distance of exactly 0.5 passes, so at a half-way point either pixel is accepted.
          EXPECT_LE(std::fabs(across - ideal), 0.5)
              << "segment " << seg.from.x << "," << seg.from.y << " step " << k;
        }
      }
      EXPECT_EQ(hits, 1) << "segment " << seg.from.x << "," << seg.from.y << " step " << k;
    }
    EXPECT_EQ(s.pixel(seg.to.x, seg.to.y), ButtonFace);
  }
}

// Clipping must not move the visible part: a segment running mostly outside a
// small surface lights the same pixels as on a surface large enough to hold it.
TEST(RasterSurface, ClippedSegmentsMatchTheUnclippedPicture) {
  // Every end point lies between -299 and 299, so shifted by 300 it lands between 1 and 599 on the
  // 600 by 600 surface.
  constexpr int Off = 300;
  const Segment segments[] = {
      {{-250, -100}, {250, 60}}, {{250, 60}, {-250, -100}}, {{-40, 290}, {30, -290}},
      {{7, -299}, {7, 299}},     {{-299, 5}, {299, 5}},     {{-299, 299}, {299, -299}},
      {{39, -10}, {-260, 20}},   {{-3, -3}, {2, 2}},
  };
  for (const Segment& seg : segments) {
    RasterSurface small(40, 30, {});
    RasterSurface large(2 * Off, 2 * Off, {});
    small.setPenColor(Blue);
    large.setPenColor(Blue);
    const Point near[] = {seg.from, seg.to};
    const Point far[] = {{seg.from.x + Off, seg.from.y + Off}, {seg.to.x + Off, seg.to.y + Off}};
    small.polyline(near, 2);
    large.polyline(far, 2);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        ASSERT_EQ(small.pixel(x, y), large.pixel(x + Off, y + Off))
            << "segment " << seg.from.x << "," << seg.from.y << " at " << x << "," << y;
      }
    }
  }
}

TEST(RasterSurface, SegmentsBetweenExtremeCoordinatesAreClippedNotOverflowed) {
  RasterSurface s(8, 8, {});
  s.setPenColor(Blue);
  // The span between the ends does not fit in an int, yet the visible part must still fall on the
  // diagonal.
  const Point diagonal[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}};
  s.polyline(diagonal, 2);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(s.pixel(i, i), Blue) << i;
  }
  s.setPenColor(Red);
  // Nearly horizontal and only one row of drop over the whole span, so each of the 8 columns
  // should be lit in row 3 or row 4.
  const Point across[] = {{INT_MAX, 3}, {INT_MIN, 4}};
  s.polyline(across, 2);
  int red = 0;
  for (int x = 0; x < 8; ++x) {
    red += s.pixel(x, 3) == Red || s.pixel(x, 4) == Red;
  }
  // Counts columns, not pixels, so a column lit in both rows still counts once.
  EXPECT_EQ(red, 8);
}

TEST(RasterSurface, TextIsMeasuredByItsMetricsAndDrawnAsBoxes) {
  // Every character takes a cell 3 wide and 2 high, so "a b" measures 9 by 2.
  RasterSurface s(12, 4, TextMetrics{3, 2});
  EXPECT_EQ(s.textWidth("H"), 3);
  EXPECT_EQ(s.textWidth("a b"), 9);
  EXPECT_EQ(s.textHeight("H"), 2);
  s.textOut(1, 1, "a b");
  // Each cell has a white background. A printing character fills all but the cell's last column in
  // TextColor, and the space stays white.
  EXPECT_EQ(Picture(s), Rows({"............",  //
                              ".kkwwwwkkw..",  //
                              ".kkwwwwkkw..",  //
                              "............"}));
}

}  // namespace
}  // namespace razezi
