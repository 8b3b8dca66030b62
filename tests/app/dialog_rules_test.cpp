#include "app/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(BoxLines, EachCarriageReturnBreaksTheLineOnce) {
  // With a line feed as the break; the Win32 boxes' carriage return and line
  // feed is checked below.
  const TextCase cases[] = {
      {"Hardware Interface Problem...\r1. Check configuration.",
       "Hardware Interface Problem...\n1. Check configuration."},
      {"Click on dark light bulb to STOP...\r\r  Episodic channels opened.",
       "Click on dark light bulb to STOP...\n\n  Episodic channels opened."},
      {"one\r\ntwo", "one\ntwo"},
      {"ends\r", "ends\n"},
      {"HVDll nil buffer 3", "HVDll nil buffer 3"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(BoxLines(c.in, "\n"), c.out) << c.in;
}

TEST(BoxLines, TakesTheToolkitsLineBreak) {
  const TextCase cases[] = {
      {"one\rtwo", "one\r\ntwo"},     {"one\r\ntwo", "one\r\ntwo"}, {"a\r\rb\r", "a\r\n\r\nb\r\n"},
      {"lone\nfeed", "lone\r\nfeed"}, {"\n\r", "\r\n\r\n"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(BoxLines(c.in, "\r\n"), c.out) << c.in;
}

struct FilterCase {
  std::string description;
  std::string pattern;
  std::string filter;
};

TEST(FilterText, ShowsEachPatternOnceInParentheses) {
  const FilterCase cases[] = {
      {"Varonel Episodic spectra (*.EP*)", "*.EP*", "Varonel Episodic spectra (*.EP*)"},
      {"Text", "*.txt", "Text (*.txt)"},
      {"Text (*.dat)", "*.txt", "Text (*.dat) (*.txt)"},
      {"", "*.EP*", "*.EP*"},
      {"All files", "", "All files (*)"},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(FilterText(c.description, c.pattern), c.filter) << c.description;
  }
}

// The Start EP questions are their captions, which a title bar 200 pixels
// wide cut to "Select… uous)" and "Select…nutes)": the box shows the caption
// inside as well, and is as wide as its title and label need.
TEST(InputBox, ShowsTheCaptionThenThePrompt) {
  struct Case {
    const char* caption;
    const char* prompt;
    std::vector<std::string> lines;
  } cases[] = {
      {"Select delay between Episodes (minutes)", "", {"Select delay between Episodes (minutes)"}},
      {"Select number of Episodes (1=Continuous)",
       "0",
       {"Select number of Episodes (1=Continuous)", "0"}},
      {"Average Scans",
       "Number of complete scans each spectrum averages",
       {"Average Scans", "Number of complete scans each spectrum averages"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InputBoxLabelLines(c.caption, c.prompt), c.lines) << c.caption;
  }
}

TEST(InputBox, IsAsWideAsTheWiderOfItsTitleAndItsLabel) {
  struct Case {
    const char* what;
    InputBoxMeasures measures;
    int width;
  } cases[] = {
      {"short texts keep the least width", {80, 60, 100, 20, 200}, 200},
      {"a long caption widens it by the title bar's buttons", {280, 60, 270, 20, 200}, 340},
      {"a long prompt widens it by the margins", {90, 60, 330, 20, 200}, 350},
  };
  for (const Case& c : cases) EXPECT_EQ(InputBoxWidth(c.measures), c.width) << c.what;
}

}  // namespace
