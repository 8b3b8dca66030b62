#include <stdlib.h>

#include "environment.h"

// The C runtime keeps its own copy of the environment beside the system's;
// _putenv_s updates both. An empty value removes the variable, so a set one
// is never empty on Windows.
namespace razezi::test {

bool SetVariable(const char* name, const std::string& value) {
  return ::_putenv_s(name, value.c_str()) == 0;
}

bool UnsetVariable(const char* name) { return ::_putenv_s(name, "") == 0; }

}  // namespace razezi::test
