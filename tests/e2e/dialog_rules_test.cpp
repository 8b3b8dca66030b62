/*
 * Checks two text helpers for the Qt dialogs: BoxLines turns the message texts' carriage returns
 * into line breaks, and FilterText builds a file dialog filter from a description and a pattern.
 */
#include "app/qt/dialog_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TextCase {
  std::string in;
  std::string out;
};

// A CR LF pair gives one break, two CRs in a row give two, and text without a CR passes unchanged.
TEST(BoxLines, EachCarriageReturnBreaksTheLineOnce) {
  const TextCase cases[] = {
      {"Hardware Interface Problem...\r1. Check configuration.",
       "Hardware Interface Problem...\n1. Check configuration."},
      {"Click on dark light bulb to STOP...\r\r  Episodic channels opened.",
       "Click on dark light bulb to STOP...\n\n  Episodic channels opened."},
      {"one\r\ntwo", "one\ntwo"},
      {"ends\r", "ends\n"},
      {"HVDll nil buffer 3", "HVDll nil buffer 3"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(BoxLines(c.in), c.out) << c.in;
}

struct FilterCase {
  std::string description;
  std::string pattern;
  std::string filter;
};

// A description already ending in the pattern's parentheses is kept as is. A different
// parenthesised pattern gets the new one appended. An empty description gives the bare pattern,
// and an empty pattern shows as "(*)".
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
