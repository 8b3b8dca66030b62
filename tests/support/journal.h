#pragma once

#include <string>
#include <vector>

namespace razezi::test {

// What the program did to the scripted platform and driver, in the order it
// did it, one readable line per operation (e.g. "DriverConfigure(5, 4, 1)",
// "Timer1.stop()"), so that a test states a whole sequence in one assertion.
struct Journal {
  std::vector<std::string> entries;

  void add(std::string entry) { entries.push_back(std::move(entry)); }
};

}  // namespace razezi::test
