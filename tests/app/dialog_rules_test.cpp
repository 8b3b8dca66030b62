#include "app/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
