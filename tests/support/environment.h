#pragma once

#include <string>

// Variables of the test process's environment, as the C runtime's getenv
// (and so a program or library the test starts or loads) sees them. One
// implementation per system (environment_*.cpp).
namespace razezi::test {

// True when the variable was set.
bool SetVariable(const char* name, const std::string& value);
// True when the variable is gone (also when it was never there).
bool UnsetVariable(const char* name);

}  // namespace razezi::test
