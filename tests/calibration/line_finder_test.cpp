#include "calibration/line_finder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "synthetic_scan.h"

namespace razezi::test {
namespace {

struct FinderCase {
  const char* name;
  std::vector<Line> lines;
  double noise;
  std::vector<double> found;  // the centres expected, within Tolerance
};

constexpr double Tolerance = 0.1;  // pixel

void PrintTo(const FinderCase& c, std::ostream* os) { *os << c.name; }

class FindLinesIn : public testing::TestWithParam<FinderCase> {};

TEST_P(FindLinesIn, FindsTheLinesThatCanBePlacedAndNothingElse) {
  const FinderCase& c = GetParam();

  const std::vector<FoundLine> found = FindLines(ScanOf(c.lines, c.noise));

  std::vector<double> centres;
  for (const FoundLine& line : found) centres.push_back(line.pixel);
  ASSERT_EQ(centres.size(), c.found.size()) << testing::PrintToString(centres);
  for (std::size_t i = 0; i < centres.size(); ++i) {
    EXPECT_NEAR(centres[i], c.found[i], Tolerance) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scans, FindLinesIn,
    testing::Values(FinderCase{"OneLineBetweenPixels", {{1000.3, 800}}, 3, {1000.3}},
                    FinderCase{"WeakLineTenTimesTheNoise", {{1000.7, 60}}, 3, {1000.7}},
                    // Half of it lies off the detector: no centre can be told.
                    FinderCase{"LineOnPixel0", {{0, 800}}, 3, {}},
                    FinderCase{"LineOnPixel2050", {{2050, 800}}, 3, {}},
                    FinderCase{"LineOnPixel1", {{1, 800}}, 3, {1}},
                    FinderCase{"LineOnPixel2049", {{2049.2, 800}}, 3, {2049.2}},
                    FinderCase{"TwoLinesFourPixelsApart", {{800, 900}, {804, 600}}, 3, {800, 804}},
                    // Its top is cut: its centre would be wherever the flat top lies.
                    FinderCase{"SaturatedLine", {{500.4, 6000}, {1500.2, 800}}, 3, {1500.2}},
                    // Only its wing is left beside a line that saturates.
                    FinderCase{"LineBesideASaturatedOne", {{500, 9000}, {503, 800}}, 3, {}},
                    FinderCase{"LineUnderTheNoise", {{1000, 6}}, 3, {}},
                    FinderCase{"FlatScan", {}, 0, {}}, FinderCase{"NoiseOnly", {}, 3, {}},
                    // Two lines 2 pixels apart look like one wide line, whose centre is
                    // neither's.
                    FinderCase{"TwoLinesRunTogetherAmongOthers",
                               {{300, 800}, {900, 800}, {1200, 800}, {1202, 500}, {1500, 800}},
                               3,
                               {300, 900, 1500}}));

TEST(FindLines, SinglePixelSpikeIsNoLine) {
  AveragedScan scan = ScanOf({{700.2, 500}}, 3);
  scan.counts[1300] += 2000;

  const std::vector<FoundLine> found = FindLines(scan);

  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0].pixel, 700.2, Tolerance);
}

TEST(FindLines, GivesTheHeightAboveTheDarkLevelAndTheProfileWidth) {
  const std::vector<FoundLine> found = FindLines(ScanOf({{1000, 2000}}, 0));

  ASSERT_EQ(found.size(), 1u);
  // The pixel collects the profile over its width: a little less than the
  // peak, a little wider.
  EXPECT_NEAR(found[0].height, 2000 * 0.97, 20);
  EXPECT_NEAR(found[0].width, std::sqrt(Sigma * Sigma + 1.0 / 12), 0.05);
}

}  // namespace
}  // namespace razezi::test
